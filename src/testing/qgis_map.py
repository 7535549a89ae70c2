"""Opens a GeoPackage's layers in QGIS, headless, as a user adding them does,
and draws them.

    qgis_map.py FILE.gpkg OUT.png XMIN,YMIN,XMAX,YMAX WIDTH HEIGHT LAYER...

Each layer is opened with its default style from the GeoPackage. Prints,
for each layer, its renderer, each rule with its symbol's type and symbol
layers, and each rule of its labels; draws the layers (the first on top) over the
extent into a PNG of WIDTH by HEIGHT pixels on white; then prints each
label placed, with its box in map coordinates. Exits 1, saying why, when a
layer cannot be opened.
"""
import os
import sys
import tempfile

os.environ.setdefault("QT_QPA_PLATFORM", "offscreen")

from qgis.core import (  # noqa: E402
    QgsApplication,
    QgsMapRendererSequentialJob,
    QgsMapSettings,
    QgsRectangle,
    QgsSymbol,
    QgsUnitTypes,
    QgsVectorLayer,
)
from qgis.PyQt.QtCore import QSize  # noqa: E402
from qgis.PyQt.QtGui import QColor  # noqa: E402


def number(value):
    return f"{value:.6g}"


def layer_text(layer):
    """A symbol layer's class, size and its unit, and what it draws with."""
    if layer.layerType() == "SvgMarker":
        embedded = "embedded" if layer.path().startswith("base64:") else "file " + layer.path()
        return f"SvgMarker {number(layer.size())} {QgsUnitTypes.encodeUnit(layer.sizeUnit())} {embedded}"
    if layer.layerType() == "SimpleLine":
        return (f"SimpleLine {number(layer.width())} {QgsUnitTypes.encodeUnit(layer.widthUnit())} "
                f"{layer.color().name()}")
    return layer.layerType()


def symbol_text(symbol):
    kind = {QgsSymbol.Marker: "marker", QgsSymbol.Line: "line", QgsSymbol.Fill: "fill"}[symbol.type()]
    return kind + " " + " ".join(layer_text(layer) for layer in symbol.symbolLayers())


def describe_rules(rule, depth, out):
    for child in rule.children():
        symbol = child.symbol()
        drawn = symbol_text(symbol) if symbol else "no symbol"
        out.append(f"{'  ' * depth}rule {child.label()}: {child.filterExpression()}: {drawn}")
        describe_rules(child, depth + 1, out)


def describe(layer):
    renderer = layer.renderer()
    lines = [f"layer {layer.name()}: {renderer.type()}"]
    if renderer.type() == "RuleRenderer":
        describe_rules(renderer.rootRule(), 1, lines)
    labeling = layer.labeling()
    if layer.labelsEnabled() and labeling is not None:
        for rule in labeling.rootRule().children() if hasattr(labeling, "rootRule") else [None]:
            settings = rule.settings() if rule else labeling.settings()
            lines.append(f"  labels {settings.fieldName}, placement {int(settings.placement)}, "
                         f"offset {number(settings.xOffset)} {QgsUnitTypes.encodeUnit(settings.offsetUnits)}"
                         + (f": {rule.filterExpression()}" if rule else ""))
    else:
        lines.append("  no labels")
    return lines


def draw(arguments):
    path, png, extent, width, height = arguments[:5]
    layers = []
    for name in arguments[5:]:
        layer = QgsVectorLayer(f"{path}|layername={name}", name, "ogr")
        if not layer.isValid():
            print(f"QGIS cannot open the layer {name} of {path}", file=sys.stderr)
            return 1
        layers.append(layer)
        print("\n".join(describe(layer)))
    settings = QgsMapSettings()
    settings.setLayers(layers)
    settings.setBackgroundColor(QColor(255, 255, 255))
    settings.setOutputSize(QSize(int(width), int(height)))
    settings.setExtent(QgsRectangle(*(float(v) for v in extent.split(","))))
    settings.setDestinationCrs(layers[0].crs())
    job = QgsMapRendererSequentialJob(settings)
    job.start()
    job.waitForFinished()
    if not job.renderedImage().save(png, "PNG"):
        print(f"cannot write {png}", file=sys.stderr)
        return 1
    results = job.takeLabelingResults()
    placed = results.allLabels() if results else []
    for label in sorted(placed, key=lambda label: label.labelText):
        box = label.labelRect
        print(f"label {label.labelText} at {number(box.xMinimum())} {number(box.yMinimum())} "
              f"{number(box.xMaximum())} {number(box.yMaximum())}")
    return 0


def main(arguments):
    if len(arguments) < 6:
        print(__doc__, file=sys.stderr)
        return 2
    # A profile of its own, so that runs side by side share no settings
    # file and the user's are left alone.
    with tempfile.TemporaryDirectory() as profiles:
        application = QgsApplication([], False, profiles)
        application.initQgis()
        # The layers and the drawing are gone before QGIS is: the other way
        # round, QGIS crashes on the way out.
        status = draw(arguments)
        application.exitQgis()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
