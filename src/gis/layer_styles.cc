#include "gis/layer_styles.h"

#include <cpl_string.h>
#include <gdal_priv.h>
#include <libxml/tree.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "ascgraph/symbol_blocks.h"
#include "catalogue/symbol_catalogue.h"
#include "companion/picture.h"
#include "gis/append.h"
#include "gis/gdal_session.h"
#include "gis/gis_error.h"
#include "companion/gis_features.h"
#include "readers/job_source.h"
#include "text/number_text.h"

namespace carvelin {
namespace {

// The colours of the kinds of feature, those of carvelin-view's page.
constexpr Ink kLineInk = {0x1f / 255.0, 0x5f / 255.0, 0xa8 / 255.0};
constexpr Ink kContourInk = {0xa0 / 255.0, 0x52 / 255.0, 0x2d / 255.0};
constexpr Ink kWellSymbolInk = {0xc0 / 255.0, 0x39 / 255.0, 0x2b / 255.0};
constexpr Ink kPointMarkerInk = {0x7b / 255.0, 0x3f / 255.0, 0xa0 / 255.0};
constexpr Ink kPenPathInk = {0x2e / 255.0, 0x7d / 255.0, 0x32 / 255.0};
constexpr Ink kLabelInk = {0.1, 0.1, 0.1};

// Widths on the paper, in inches: carvelin-plot's line, and an index
// contour's three times it.
constexpr double kLineWidth = 0.007;
constexpr double kIndexLineWidth = 3 * kLineWidth;
// Labels in points, as a printed map's.
constexpr double kLabelPoints = 8;
// SLD's sizes are pixels, at carvelin-plot's PNG resolution.
constexpr double kSldPixelsPerInch = 96;
constexpr double kPointsPerInch = 72;
// A symbol's drawing has room for the width of its lines.
constexpr double kDrawingMargin = kLineWidth;

constexpr const char* kStyleName = "carvelin";
constexpr const char* kStylesTable = "layer_styles";

std::string Number(double value) { return NumberText::Trimmed(static_cast<float>(value)); }

int Byte(double part) { return static_cast<int>(std::lround(part * 255)); }

// QGIS's colour: "160,82,45,255".
std::string QgisColour(Ink ink) {
  return std::to_string(Byte(ink.red)) + "," + std::to_string(Byte(ink.green)) + "," +
         std::to_string(Byte(ink.blue)) + ",255";
}

std::string HexColour(Ink ink) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  for (const double part : {ink.red, ink.green, ink.blue}) {
    const int byte = Byte(part);
    text += kDigits[byte / 16];
    text += kDigits[byte % 16];
  }
  return text;
}

// A column or table in SQL and in QGIS's expressions.
std::string Quoted(const std::string& name) { return "\"" + name + "\""; }

std::string FeatureIs(const std::string& kind) { return Quoted("feature") + " = " + SqlText(kind); }

std::string IndexContourTest(double interval) {
  const std::string elevation = Quoted("elevation");
  const std::string step = Number(interval);
  return elevation + " IS NOT NULL AND abs(" + elevation + " - round(" + elevation + " / " + step + ") * " +
         step + ") < " + step + " / 1000";
}

using DocumentPointer = std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)>;

// An XML document built through libxml2, which escapes every text.
class XmlDocument {
 public:
  XmlDocument() : document_(xmlNewDoc(BAD_CAST "1.0"), xmlFreeDoc) {}

  xmlNodePtr Root(const char* name) {
    xmlNodePtr root = xmlNewNode(nullptr, BAD_CAST name);
    xmlDocSetRootElement(document_.get(), root);
    return root;
  }
  // QGIS writes its styles with this document type.
  void QgisDocumentType() {
    xmlCreateIntSubset(document_.get(), BAD_CAST "qgis", BAD_CAST "http://mrcc.com/qgis.dtd", BAD_CAST "SYSTEM");
  }
  std::string Text() const {
    xmlChar* bytes = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document_.get(), &bytes, &size, "UTF-8", 1);
    if (!bytes) throw GisError("cannot write a layer's style");
    std::string text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size));
    xmlFree(bytes);
    return text;
  }

 private:
  DocumentPointer document_;
};

xmlNodePtr Child(xmlNodePtr parent, const char* name, xmlNsPtr space = nullptr) {
  return xmlNewChild(parent, space, BAD_CAST name, nullptr);
}

xmlNodePtr TextChild(xmlNodePtr parent, xmlNsPtr space, const char* name, const std::string& text) {
  xmlNodePtr node = Child(parent, name, space);
  xmlNodeAddContent(node, BAD_CAST text.c_str());
  return node;
}

void Set(xmlNodePtr node, const char* name, const std::string& value) {
  xmlSetProp(node, BAD_CAST name, BAD_CAST value.c_str());
}

// QGIS's properties of a symbol layer: <Option type="Map"> of texts.
void Options(xmlNodePtr layer, const std::vector<std::pair<const char*, std::string>>& options) {
  xmlNodePtr map = Child(layer, "Option");
  Set(map, "type", "Map");
  for (const auto& [name, value] : options) {
    xmlNodePtr option = Child(map, "Option");
    Set(option, "name", name);
    Set(option, "value", value);
    Set(option, "type", "QString");
  }
}

// The document's root and its QGIS settings: the style is the layer's
// symbols and labels alone, and leaves its forms and fields as they are.
xmlNodePtr QgisRoot(XmlDocument& document) {
  document.QgisDocumentType();
  xmlNodePtr root = document.Root("qgis");
  Set(root, "version", "3.22.0");
  Set(root, "styleCategories", "Symbology|Labeling");
  Set(root, "labelsEnabled", "1");
  return root;
}

xmlNodePtr RuleRenderer(xmlNodePtr root) {
  xmlNodePtr renderer = Child(root, "renderer-v2");
  Set(renderer, "type", "RuleRenderer");
  Set(renderer, "symbollevels", "0");
  Set(renderer, "forceraster", "0");
  Set(renderer, "enableorderby", "0");
  return renderer;
}

xmlNodePtr Rule(xmlNodePtr parent, const std::string& key, const std::string& label, const std::string& filter) {
  xmlNodePtr rule = Child(parent, "rule");
  Set(rule, "key", key);
  Set(rule, "label", label);
  Set(rule, "filter", filter);
  return rule;
}

xmlNodePtr Symbol(xmlNodePtr symbols, int number, const char* type, const char* layer_class) {
  xmlNodePtr symbol = Child(symbols, "symbol");
  Set(symbol, "name", std::to_string(number));
  Set(symbol, "type", type);
  Set(symbol, "alpha", "1");
  Set(symbol, "clip_to_extent", "1");
  Set(symbol, "force_rhr", "0");
  xmlNodePtr layer = Child(symbol, "layer");
  Set(layer, "class", layer_class);
  Set(layer, "pass", "0");
  Set(layer, "enabled", "1");
  Set(layer, "locked", "0");
  return layer;
}

void LineSymbol(xmlNodePtr symbols, int number, Ink ink, double width) {
  xmlNodePtr layer = Symbol(symbols, number, "line", "SimpleLine");
  Options(layer, {{"line_color", QgisColour(ink)},
                  {"line_width", Number(width)},
                  {"line_width_unit", "Inch"},
                  {"line_style", "solid"},
                  {"capstyle", "round"},
                  {"joinstyle", "round"}});
}

// Where QGIS places a label: curved along its line, on it; or right of
// its point, `offset` map units off it, the half width of its symbol (QGIS
// knows nothing of an SVG symbol's size when it places a point's label).
struct LabelPlacement {
  const char* placement;  // QGIS's number of the kind
  const char* flags;
  std::optional<double> offset;  // for a point's label
};
constexpr LabelPlacement kAlongTheLine = {"3", "1", std::nullopt};
constexpr const char* kOverPoint = "1";
constexpr const char* kRightOfPoint = "5";

// The labels' rules, each for the features that pass its filter.
xmlNodePtr LabelRules(xmlNodePtr root) {
  xmlNodePtr labeling = Child(root, "labeling");
  Set(labeling, "type", "rule-based");
  xmlNodePtr rules = Child(labeling, "rules");
  Set(rules, "key", "labels");
  return rules;
}

// Labels of the field `field` for the features that pass `filter`.
void LabelRule(xmlNodePtr rules, const std::string& key, const std::string& filter, const char* field,
               const LabelPlacement& where) {
  xmlNodePtr rule = Child(rules, "rule");
  Set(rule, "key", key);
  Set(rule, "filter", filter);
  xmlNodePtr settings = Child(rule, "settings");
  Set(settings, "calloutType", "simple");
  xmlNodePtr text = Child(settings, "text-style");
  Set(text, "fieldName", field);
  Set(text, "isExpression", "0");
  Set(text, "fontSize", Number(kLabelPoints));
  Set(text, "fontSizeUnit", "Point");
  Set(text, "textColor", QgisColour(kLabelInk));
  xmlNodePtr buffer = Child(text, "text-buffer");
  Set(buffer, "bufferDraw", "1");
  Set(buffer, "bufferSize", "0.5");
  Set(buffer, "bufferSizeUnits", "MM");
  Set(buffer, "bufferColor", "255,255,255,255");
  xmlNodePtr place = Child(settings, "placement");
  Set(place, "placement", where.placement);
  Set(place, "placementFlags", where.flags);
  if (where.offset) {
    Set(place, "quadOffset", kRightOfPoint);
    Set(place, "xOffset", Number(*where.offset));
    Set(place, "yOffset", "0");
    Set(place, "offsetUnits", "MapUnit");
  }
  xmlNodePtr rendering = Child(settings, "rendering");
  Set(rendering, "drawLabels", "1");
  Set(rendering, "obstacle", "1");
}

// The SLD document's layer, its namespaces, and its one feature type style.
struct Sld {
  XmlDocument document;
  xmlNsPtr se = nullptr;
  xmlNsPtr ogc = nullptr;
  xmlNodePtr rules = nullptr;

  explicit Sld(const std::string& layer) {
    xmlNodePtr root = document.Root("StyledLayerDescriptor");
    xmlSetNs(root, xmlNewNs(root, BAD_CAST "http://www.opengis.net/sld", nullptr));
    se = xmlNewNs(root, BAD_CAST "http://www.opengis.net/se", BAD_CAST "se");
    ogc = xmlNewNs(root, BAD_CAST "http://www.opengis.net/ogc", BAD_CAST "ogc");
    xmlNsPtr xsi = xmlNewNs(root, BAD_CAST "http://www.w3.org/2001/XMLSchema-instance", BAD_CAST "xsi");
    Set(root, "version", "1.1.0");
    xmlSetNsProp(root, xsi, BAD_CAST "schemaLocation",
                 BAD_CAST "http://www.opengis.net/sld http://schemas.opengis.net/sld/1.1.0/StyledLayerDescriptor.xsd");
    xmlNodePtr named = Child(root, "NamedLayer", root->ns);
    TextChild(named, se, "Name", layer);
    xmlNodePtr user = Child(named, "UserStyle", root->ns);
    TextChild(user, se, "Name", layer);
    rules = Child(user, "FeatureTypeStyle", se);
  }

  xmlNodePtr Rule(const std::string& name) {
    xmlNodePtr rule = Child(rules, "Rule", se);
    TextChild(rule, se, "Name", name);
    return rule;
  }
  xmlNodePtr Equal(xmlNodePtr parent, const std::string& field, const std::string& value) {
    xmlNodePtr equal = Child(parent, "PropertyIsEqualTo", ogc);
    TextChild(equal, ogc, "PropertyName", field);
    TextChild(equal, ogc, "Literal", value);
    return equal;
  }
  xmlNodePtr Filter(xmlNodePtr rule) { return Child(rule, "Filter", ogc); }
  void Parameter(xmlNodePtr parent, const char* name, const std::string& value) {
    Set(TextChild(parent, se, "SvgParameter", value), "name", name);
  }
  void Stroke(xmlNodePtr rule, Ink ink, double width) {
    xmlNodePtr stroke = Child(Child(rule, "LineSymbolizer", se), "Stroke", se);
    Parameter(stroke, "stroke", HexColour(ink));
    Parameter(stroke, "stroke-width", Number(width * kSldPixelsPerInch));
  }
  void Label(xmlNodePtr rule, const char* field, bool along_line) {
    xmlNodePtr text = Child(rule, "TextSymbolizer", se);
    TextChild(Child(text, "Label", se), ogc, "PropertyName", field);
    Parameter(Child(text, "Font", se), "font-size", Number(kLabelPoints / kPointsPerInch * kSldPixelsPerInch));
    xmlNodePtr placement = Child(text, "LabelPlacement", se);
    if (along_line) {
      Child(placement, "LinePlacement", se);
    } else {
      xmlNodePtr point = Child(placement, "PointPlacement", se);
      xmlNodePtr anchor = Child(point, "AnchorPoint", se);
      TextChild(anchor, se, "AnchorPointX", "0");
      TextChild(anchor, se, "AnchorPointY", ".5");
    }
    Parameter(Child(text, "Fill", se), "fill", HexColour(kLabelInk));
  }
};

struct LineKind {
  const char* feature;
  const char* label;
  Ink ink;
};
constexpr LineKind kLineKinds[] = {{"line", "line", kLineInk}, {"pen path", "pen path", kPenPathInk}};

std::string LinesQml(const StyleScale& scale) {
  XmlDocument document;
  xmlNodePtr root = QgisRoot(document);
  xmlNodePtr renderer = RuleRenderer(root);
  xmlNodePtr rules = Child(renderer, "rules");
  Set(rules, "key", "lines");
  xmlNodePtr symbols = Child(renderer, "symbols");
  int symbol = 0;
  xmlNodePtr contours = Rule(rules, "contours", "contour", FeatureIs("contour"));
  if (scale.index_interval) {
    Set(Rule(contours, "index contours", "index contour, every " + Number(*scale.index_interval),
             IndexContourTest(*scale.index_interval)),
        "symbol", std::to_string(symbol));
    LineSymbol(symbols, symbol++, kContourInk, kIndexLineWidth);
    contours = Rule(contours, "other contours", "contour", "ELSE");
  }
  Set(contours, "symbol", std::to_string(symbol));
  LineSymbol(symbols, symbol++, kContourInk, kLineWidth);
  for (const LineKind& kind : kLineKinds) {
    Set(Rule(rules, kind.feature, kind.label, FeatureIs(kind.feature)), "symbol", std::to_string(symbol));
    LineSymbol(symbols, symbol++, kind.ink, kLineWidth);
  }
  LabelRule(LabelRules(root), "elevations", FeatureIs("contour"), "elevation", kAlongTheLine);
  return document.Text();
}

std::string LinesSld(const std::string& layer, const StyleScale& scale) {
  Sld sld(layer);
  if (!scale.index_elevations.empty()) {
    xmlNodePtr rule = sld.Rule("index contour");
    xmlNodePtr both = Child(sld.Filter(rule), "And", sld.ogc);
    sld.Equal(both, "feature", "contour");
    xmlNodePtr any = scale.index_elevations.size() > 1 ? Child(both, "Or", sld.ogc) : both;
    for (const double elevation : scale.index_elevations) sld.Equal(any, "elevation", Number(elevation));
    sld.Stroke(rule, kContourInk, kIndexLineWidth);
    sld.Label(rule, "elevation", true);
  }
  xmlNodePtr contour = sld.Rule("contour");
  sld.Equal(sld.Filter(contour), "feature", "contour");
  // Drawn under an index contour's heavier line where both rules pass.
  sld.Stroke(contour, kContourInk, kLineWidth);
  if (scale.index_elevations.empty()) sld.Label(contour, "elevation", true);
  for (const LineKind& kind : kLineKinds) {
    xmlNodePtr rule = sld.Rule(kind.label);
    sld.Equal(sld.Filter(rule), "feature", kind.feature);
    sld.Stroke(rule, kind.ink, kLineWidth);
  }
  return sld.document.Text();
}

std::string SymbolLabel(const SymbolDrawing& symbol) { return symbol.kind + ", " + Number(symbol.size) + " in"; }

std::string SymbolTest(const SymbolDrawing& symbol) {
  return Quoted("kind") + " = " + SqlText(symbol.kind) + " AND " + Quoted("size") + " = " +
         Number(symbol.size);
}

std::string Base64(const std::string& bytes) {
  char* text = CPLBase64Encode(static_cast<int>(bytes.size()), reinterpret_cast<const GByte*>(bytes.data()));
  std::string encoded = text;
  CPLFree(text);
  return encoded;
}

std::string PointsQml(const std::vector<SymbolDrawing>& symbols, const StyleScale& scale) {
  XmlDocument document;
  xmlNodePtr root = QgisRoot(document);
  xmlNodePtr renderer = RuleRenderer(root);
  xmlNodePtr rules = Child(renderer, "rules");
  Set(rules, "key", "points");
  xmlNodePtr symbol_list = Child(renderer, "symbols");
  xmlNodePtr labels = LabelRules(root);
  int number = 0;
  for (const SymbolDrawing& symbol : symbols) {
    const std::string label = SymbolLabel(symbol);
    Set(Rule(rules, label, label, SymbolTest(symbol)), "symbol", std::to_string(number));
    LabelRule(labels, label, SymbolTest(symbol), "name", {kOverPoint, "0", symbol.width / 2 * scale.units_per_inch});
    xmlNodePtr layer = Symbol(symbol_list, number++, "marker", "SvgMarker");
    // The drawing's point is its middle.
    Options(layer, {{"name", "base64:" + Base64(symbol.svg)},
                    {"size", Number(symbol.width * scale.units_per_inch)},
                    {"size_unit", "MapUnit"},
                    {"fixedAspectRatio", "0"},
                    {"horizontal_anchor_point", "1"},
                    {"vertical_anchor_point", "1"},
                    {"scale_method", "diameter"},
                    {"angle", "0"}});
  }
  return document.Text();
}

std::string PointsSld(const std::string& layer, const std::vector<SymbolDrawing>& symbols) {
  Sld sld(layer);
  for (const SymbolDrawing& symbol : symbols) {
    xmlNodePtr rule = sld.Rule(SymbolLabel(symbol));
    xmlNodePtr both = Child(sld.Filter(rule), "And", sld.ogc);
    sld.Equal(both, "kind", symbol.kind);
    sld.Equal(both, "size", Number(symbol.size));
    xmlNodePtr graphic = Child(Child(rule, "PointSymbolizer", sld.se), "Graphic", sld.se);
    xmlNodePtr external = Child(graphic, "ExternalGraphic", sld.se);
    Set(TextChild(external, sld.se, "InlineContent", Base64(symbol.svg)), "encoding", "base64");
    TextChild(external, sld.se, "Format", "image/svg+xml");
    TextChild(graphic, sld.se, "Size", Number(symbol.width * kSldPixelsPerInch));
  }
  xmlNodePtr names = sld.Rule("name");
  xmlNodePtr named = Child(Child(sld.Filter(names), "Not", sld.ogc), "PropertyIsNull", sld.ogc);
  TextChild(named, sld.ogc, "PropertyName", "name");
  sld.Label(names, "name", false);
  return sld.document.Text();
}

// The shapes of one symbol at the origin, as carvelin-plot draws them:
// a well symbol through the library's definition block, which the
// digitizer writes into its jobs, read as a job is.
std::vector<Shape> SymbolShapes(std::string_view kind_code, std::string_view size_code) {
  std::vector<JobFeature> features;
  const KindRow& kind = *SymbolCatalogue::FindKind(kind_code);
  if (kind.symbol_class == SymbolClass::kWellSymbol) {
    const int kind_index = static_cast<int>(&kind - SymbolCatalogue::Kinds().data());
    const int size_index = static_cast<int>(SymbolCatalogue::FindSize(size_code) - SymbolCatalogue::Sizes().data());
    std::string text;
    for (const std::string& line : DefinitionBlock(kind_index, size_index)) text += line + "\r\n";
    text += "EOF\r\n";
    JobSource block([&text](const JobSource::Pieces& piece) { piece(text); });
    block.Pass([&](const JobFeature& feature) { features.push_back(feature); });
    features.push_back(WellSymbolRecord{std::string(kind_code), std::string(size_code), {0, 0}});
  } else {
    features.push_back(PointMarkerRecord{std::string(kind_code), std::string(size_code), {0, 0}});
  }
  std::vector<Shape> shapes;
  const FeatureSink draw = ShapesOfFeatures([&shapes](const Shape& shape) { shapes.push_back(shape); });
  for (const JobFeature& feature : features) draw(feature);
  return shapes;
}

// How far a symbol's shapes reach from its point, either way.
double Reach(const std::vector<Shape>& shapes) {
  double reach = 0;
  for (const Shape& shape : shapes) {
    for (const MapPoint& p : shape.points) {
      const double radius = shape.radius;
      reach = std::max({reach, std::fabs(p.x) + radius, std::fabs(p.y) + radius});
    }
  }
  return reach;
}

struct SymbolCodes {
  std::string_view kind;
  std::string_view size;
};

std::optional<SymbolCodes> CodesOf(const std::string& kind, double size) {
  for (const KindRow& kind_row : SymbolCatalogue::Kinds()) {
    if (SymbolKindName(kind_row.code) != kind) continue;
    for (const SizeRow& size_row : SymbolCatalogue::Sizes()) {
      if (SymbolSizeInches(size_row.code) == size) return SymbolCodes{kind_row.code, size_row.code};
    }
  }
  return std::nullopt;
}

// The rows of an SQL query of `dataset`; throws GisError naming `what`.
class Query {
 public:
  Query(GDALDataset& dataset, const std::string& sql, const std::string& what) : dataset_(dataset) {
    CPLErrorReset();
    result_ = dataset.ExecuteSQL(sql.c_str(), nullptr, nullptr);
    if (!result_ && CPLGetLastErrorType() == CE_Failure) throw GisError(GdalSession::Failure("cannot read " + what));
  }
  ~Query() {
    if (result_) dataset_.ReleaseResultSet(result_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  template <typename Row>
  void Each(const Row& row) {
    if (!result_) return;
    for (const auto& feature : *result_) row(*feature);
  }

 private:
  GDALDataset& dataset_;
  OGRLayer* result_ = nullptr;
};

// What the rows of the layers `schemas` hold, for layers that hold
// other jobs' features too.
StyledFeatures StyledFeaturesThere(GDALDataset& dataset, const std::vector<LayerSchema>& schemas) {
  StyledFeatures there;
  for (const LayerSchema& schema : schemas) {
    if (!dataset.GetLayerByName(schema.name.c_str())) continue;
    const std::string table = Quoted(schema.name);
    if (schema.symbols) {
      Query query(dataset, "SELECT DISTINCT kind, size FROM " + table, "the symbols of the layer " + schema.name);
      query.Each([&](OGRFeature& row) {
        there.Note({FeatureKind::kWellSymbol, {{0, 0}}, row.GetFieldAsString(0), row.GetFieldAsDouble(1)});
      });
    } else {
      Query query(dataset,
                  "SELECT DISTINCT elevation FROM " + table + " WHERE feature = 'contour' AND elevation IS NOT NULL",
                  "the contours' elevations of the layer " + schema.name);
      query.Each([&](OGRFeature& row) {
        there.Note({FeatureKind::kContour, {}, "", 0, {row.GetFieldAsDouble(0), ""}});
      });
    }
  }
  return there;
}

std::vector<SymbolDrawing> DrawingsOf(const StyledFeatures& features) {
  std::vector<SymbolDrawing> symbols;
  for (const auto& [kind, size] : features.symbols()) {
    if (std::optional<SymbolDrawing> drawing = DrawingOf(kind, size)) symbols.push_back(std::move(*drawing));
  }
  return symbols;
}

bool IsMultipleOf(double value, double interval) {
  return std::fabs(value - std::round(value / interval) * interval) < interval / 1000;
}

struct Column {
  const char* name;
  OGRFieldType type;
  OGRFieldSubType subtype;
  int width;
};

// QGIS's table of styles, as it makes it through GDAL; the key id besides.
constexpr Column kColumns[] = {
    {"f_table_catalog", OFTString, OFSTNone, 256}, {"f_table_schema", OFTString, OFSTNone, 256},
    {"f_table_name", OFTString, OFSTNone, 256},    {"f_geometry_column", OFTString, OFSTNone, 256},
    {"styleName", OFTString, OFSTNone, 30},        {"styleQML", OFTString, OFSTNone, 0},
    {"styleSLD", OFTString, OFSTNone, 0},          {"useAsDefault", OFTInteger, OFSTBoolean, 0},
    {"description", OFTString, OFSTNone, 0},       {"owner", OFTString, OFSTNone, 30},
    {"ui", OFTString, OFSTNone, 30},               {"update_time", OFTDateTime, OFSTNone, 0},
};

OGRLayer* MakeStylesTable(GDALDataset& dataset) {
  CPLStringList options;
  options.SetNameValue("FID", "id");
  CPLErrorReset();
  OGRLayer* table = dataset.CreateLayer(kStylesTable, nullptr, wkbNone, options.List());
  if (!table) throw GisError(GdalSession::Failure("cannot make the table layer_styles"));
  for (const Column& column : kColumns) {
    OGRFieldDefn field(column.name, column.type);
    field.SetSubType(column.subtype);
    field.SetWidth(column.width);
    if (column.type == OFTDateTime) field.SetDefault("CURRENT_TIMESTAMP");
    if (table->CreateField(&field) != OGRERR_NONE) {
      throw GisError(GdalSession::Failure("cannot make the table layer_styles"));
    }
  }
  return table;
}

void DeleteOwnStyle(GDALDataset& dataset, OGRLayer& table, const std::string& layer) {
  CPLErrorReset();
  OGRLayer* none = dataset.ExecuteSQL(("DELETE FROM layer_styles WHERE f_table_name = " + SqlText(layer) +
                                       " AND styleName = " + SqlText(kStyleName))
                                          .c_str(),
                                      nullptr, nullptr);
  if (none) dataset.ReleaseResultSet(none);
  // As in DeleteSheet: GDAL counts the table again after a deletion.
  if (CPLGetLastErrorType() == CE_Failure || table.GetFeatureCount(TRUE) < 0) {
    throw GisError(GdalSession::Failure("cannot replace the style of the layer " + layer));
  }
}

// Whether another style of `layer` (one the user saved) is its default,
// which an append leaves as it is.
bool OtherDefaultOf(GDALDataset& dataset, const std::string& layer) {
  bool other = false;
  Query query(dataset,
              "SELECT COUNT(*) FROM layer_styles WHERE f_table_name = " + SqlText(layer) +
                  " AND styleName <> " + SqlText(kStyleName) + " AND useAsDefault",
              "the styles of the layer " + layer);
  query.Each([&](OGRFeature& row) { other = row.GetFieldAsInteger64(0) > 0; });
  return other;
}

void AddStyle(OGRLayer& table, OGRLayer& layer, const LayerStyle& style, bool as_default) {
  OGRFeature row(table.GetLayerDefn());
  row.SetField("f_table_catalog", "");
  row.SetField("f_table_schema", "");
  row.SetField("f_table_name", layer.GetName());
  row.SetField("f_geometry_column", layer.GetGeometryColumn());
  row.SetField("styleName", kStyleName);
  row.SetField("styleQML", style.qml.c_str());
  row.SetField("styleSLD", style.sld.c_str());
  row.SetField("useAsDefault", as_default ? 1 : 0);
  row.SetField("description", "the map as carvelin-plot draws it");
  row.SetField("owner", "");
  row.SetField("ui", "");
  CPLErrorReset();
  if (table.CreateFeature(&row) != OGRERR_NONE) {
    throw GisError(GdalSession::Failure("cannot write the style of the layer " + std::string(layer.GetName())));
  }
}

}  // namespace

LayerStyle LinesStyle(const std::string& layer, const StyleScale& scale) {
  return {LinesQml(scale), LinesSld(layer, scale)};
}

LayerStyle PointsStyle(const std::string& layer, const std::vector<SymbolDrawing>& symbols,
                       const StyleScale& scale) {
  return {PointsQml(symbols, scale), PointsSld(layer, symbols)};
}

std::optional<SymbolDrawing> DrawingOf(const std::string& kind, double size) {
  const std::optional<SymbolCodes> codes = CodesOf(kind, size);
  if (!codes) return std::nullopt;
  const KindRow& row = *SymbolCatalogue::FindKind(codes->kind);
  const std::vector<Shape> shapes = SymbolShapes(codes->kind, codes->size);
  const double half = Reach(shapes) + kDrawingMargin;
  const Ink ink = row.symbol_class == SymbolClass::kWellSymbol ? kWellSymbolInk : kPointMarkerInk;
  return SymbolDrawing{kind, size, SymbolSvg(shapes, half, ink), 2 * half};
}

std::optional<double> IndexIntervalOf(std::vector<double> elevations) {
  std::sort(elevations.begin(), elevations.end());
  elevations.erase(std::unique(elevations.begin(), elevations.end()), elevations.end());
  if (elevations.size() < 2) return std::nullopt;
  // The commonest step between neighbours, the smallest of equals: a
  // contour skipped or an elevation mistyped leaves it as it is. To the
  // millionth, as the elevations are floats.
  std::map<double, std::size_t> steps;
  for (std::size_t i = 1; i < elevations.size(); ++i) {
    ++steps[std::round((elevations[i] - elevations[i - 1]) * 1e6) / 1e6];
  }
  const auto commonest = std::max_element(steps.begin(), steps.end(), [](const auto& a, const auto& b) {
    return a.second < b.second;
  });
  return 5 * commonest->first;
}

std::string RefuseLayerStylesTable(GDALDataset& dataset) {
  OGRLayer* table = dataset.GetLayerByName(kStylesTable);
  if (!table) return "";
  const OGRFeatureDefn& definition = *table->GetLayerDefn();
  bool same = definition.GetFieldCount() == static_cast<int>(std::size(kColumns));
  for (const Column& column : kColumns) {
    const int index = definition.GetFieldIndex(column.name);
    same = same && index >= 0 && definition.GetFieldDefn(index)->GetType() == column.type;
  }
  if (same) return "";
  std::string columns;
  if (const char* key = table->GetFIDColumn(); key && *key) columns = key;
  for (int i = 0; i < definition.GetFieldCount(); ++i) {
    columns += (columns.empty() ? "" : ", ") + std::string(definition.GetFieldDefn(i)->GetNameRef());
  }
  return "its table layer_styles is not QGIS's table of styles (its columns are " + columns +
         "), and carvelin writes no styles into another";
}

void StyledFeatures::Note(const GisFeature& feature) {
  if (!feature.symbol.empty()) symbols_.emplace(feature.symbol, feature.size);
  if (feature.kind == FeatureKind::kContour && feature.attributes.elevation) {
    elevations_.insert(*feature.attributes.elevation);
  }
}

void WriteLayerStyles(GDALDataset& dataset, const std::vector<LayerSchema>& schemas, double units_per_inch,
                      std::optional<double> index_interval, const StyledFeatures* written) {
  const StyledFeatures there = written ? StyledFeatures() : StyledFeaturesThere(dataset, schemas);
  const StyledFeatures& features = written ? *written : there;
  OGRLayer* table = dataset.GetLayerByName(kStylesTable);
  if (!table) table = MakeStylesTable(dataset);
  for (const LayerSchema& schema : schemas) {
    OGRLayer* layer = dataset.GetLayerByName(schema.name.c_str());
    if (!layer) continue;
    StyleScale scale{units_per_inch, index_interval, {}};
    LayerStyle style;
    if (schema.symbols) {
      style = PointsStyle(schema.name, DrawingsOf(features), scale);
    } else {
      const std::vector<double> elevations(features.elevations().begin(), features.elevations().end());
      if (!scale.index_interval) scale.index_interval = IndexIntervalOf(elevations);
      for (const double elevation : elevations) {
        if (scale.index_interval && IsMultipleOf(elevation, *scale.index_interval)) {
          scale.index_elevations.push_back(elevation);
        }
      }
      style = LinesStyle(schema.name, scale);
    }
    DeleteOwnStyle(dataset, *table, schema.name);
    AddStyle(*table, *layer, style, !OtherDefaultOf(dataset, schema.name));
  }
}

}  // namespace carvelin
