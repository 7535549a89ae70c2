// The command lines of the programs, run as a user runs them: one
// style for all (-h, -V, --opt=value, joined and bundled letters, "--",
// the bad option named), and the exit statuses that --help and the man
// pages give.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/pty_session.h"
#include "testing/test_tool.h"

namespace carvelin {
namespace {

const std::string kCarvelinHelp =
    "Usage: carvelin [--com1 DEVICE] [--com2 DEVICE] [-h|--help] [-V|--version]\n"
    "Digitizes lines, points and contours from a SummaSketch Plus tablet into\n"
    "an ASCII graphics, HPGL or DMPL file (Carvelin.asc in this directory).\n"
    "  --com1 DEVICE, --com1=DEVICE\n"
    "                 the serial device behind port 1 (default /dev/ttyS0)\n"
    "  --com2 DEVICE, --com2=DEVICE\n"
    "                 the serial device behind port 2 (default /dev/ttyS1)\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "Standard input and output must be a terminal of at least 80x25.\n"
    "\n"
    "Exit status: 0 the operator quit; 1 a failure ended the run (its message\n"
    "says which) or the terminal is smaller than 80x25; 2 a bad command line, a\n"
    "device on it that is no serial line, or standard input or output that is\n"
    "not a terminal; 128+N ended by signal N.\n";

const std::string kTabletSimHelp =
    "Usage: tablet-sim [--realtime | --rate N] [--log FILE] SCRIPT\n"
    "A SummaSketch Plus stand-in on a pseudo-terminal, for running carvelin\n"
    "without the tablet. Prints the device of the tablet's line on the first\n"
    "line of standard output, then answers from SCRIPT until SIGTERM, SIGINT\n"
    "or SIGHUP. Without --realtime or --rate it sends as fast as the line\n"
    "takes the bytes.\n"
    "  --realtime                 send at the pace of the tablet's 9600 baud line\n"
    "  --rate N, --rate=N         send N reports a second (1 to 1000000)\n"
    "  --log FILE, --log=FILE     write every byte the program sends to FILE, as it is\n"
    "  -h, --help                 show this text and exit\n"
    "  -V, --version              show the version and exit\n"
    "\n"
    "Exit status: 0 stopped by a signal, or the help or version shown; 1 the\n"
    "pseudo-terminal failed; 2 a bad command line, or a script that cannot be\n"
    "read or has an error.\n";

const std::string kPlotHelp =
    "Usage: carvelin-plot FILE -o OUT.svg|OUT.png|OUT.pdf\n"
    "Draws a job's output file of the carvelin digitizer (ASCII graphics, HPGL or\n"
    "DMPL, told from its content) true to scale, one map inch to one inch of the\n"
    "page, with a scale bar and a north arrow along the map's y axis. PNG\n"
    "pictures have 96 pixels to the inch, and say so in the file; 100 million\n"
    "pixels at most; pages are 100000 inches a side at most. The picture\n"
    "replaces the file of its name only once it is complete; a FIFO or a device\n"
    "of the name takes it as a stream.\n"
    "\n"
    "  -o OUT, --output=OUT  the picture to write; its ending picks SVG, PNG or PDF\n"
    "  -h, --help            show this text and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "A job whose file did not end (cut short, or still being written) is drawn\n"
    "from its complete records, with a warning.\n"
    "\n"
    "Exit status: 0 written; 1 the file could not be read, drawn or written; 2 a\n"
    "bad command line; 128+N stopped by signal N, leaving no output begun.\n";

const std::string kConvertHelp =
    "Usage: carvelin-convert FILE -o OUT.asc|OUT.hpgl|OUT.dmpl [--to asc|hpgl|dmpl]\n"
    "       carvelin-convert FILE\n"
    "                        -o OUT.gpkg|OUT.shp|OUT.geojson|OUT.dxf|OUT.kml|PG:CONN\n"
    "                        [--gcp X,Y,E,N ... | --gcp-file FILE | --no-points]\n"
    "                        [--fit KIND] [--crs CRS [--to-crs CRS]]\n"
    "                        [--merge TOL] [--simplify TOL]\n"
    "                        [--append [--replace-sheet]] [--sheet NAME]\n"
    "                        [--layer-prefix P] [--attributes FILE | --no-attributes]\n"
    "                        [--3d] [--index-interval N]\n"
    "       carvelin-convert --info FILE\n"
    "       carvelin-convert --check FILE [--attributes FILE | --no-attributes]\n"
    "                        [--end-tolerance TOL]\n"
    "Writes a job's output file of the carvelin digitizer (ASCII graphics, HPGL or\n"
    "DMPL, told from its content) in another of its languages, as the digitizer\n"
    "would have written the same job: an ASCII graphics job's symbols are drawn\n"
    "as the first job of a run draws them; a plotter file's pen paths are drawn\n"
    "again as paths, or become one ASCII graphics line record per segment.\n"
    "HPGL files may also end in .plt or .hpg, DMPL files in .dmp.\n"
    "\n"
    "Or writes its features for GIS and CAD programs through GDAL: lines,\n"
    "contours and pen paths as line strings, well symbols and point markers as\n"
    "points with their kind and size (inches), each with its sheet and source\n"
    "(the job's file). GeoPackage, KML and PostGIS hold a layer of lines and one\n"
    "of points; OUT.shp holds the lines and OUT_points.shp the points; GeoJSON\n"
    "holds all in one; DXF has a layer for each kind of feature and no\n"
    "attributes. Coordinates are inches unless control points place the map.\n"
    "Lines and points carry the elevation and the name that the job's attributes\n"
    "file (FILE.attributes.csv) gives them, and a withdrawn feature is left out.\n"
    "GeoJSON needs the map's coordinate system (--crs), as every GIS reads it in\n"
    "one. A GeoPackage holds each layer's default style for QGIS (QML) and other\n"
    "map servers (SLD) in its table layer_styles: the symbols as carvelin-plot\n"
    "draws them at their size on the map, contours labelled with their elevation.\n"
    "One line on standard error tells what was written.\n"
    "\n"
    "  -o OUT, --output=OUT  the file to write; its ending picks the language or\n"
    "                        format; PG:CONN the PostGIS database of the libpq\n"
    "                        connection string CONN (\"dbname=maps host=db\"), its\n"
    "                        password from PGPASSWORD or ~/.pgpass, never in CONN\n"
    "  --to LANGUAGE         write this language (asc, hpgl or dmpl) whatever the\n"
    "                        output's name\n"
    "  --gcp X,Y,E,N         a control point: X,Y inches in the job's file, E,N on\n"
    "                        the map; three or more fit an affine transform by least\n"
    "                        squares, whose residuals and RMS are printed\n"
    "  --gcp-file FILE       control points from FILE: X,Y,E,N a line, or a QGIS\n"
    "                        georeferencer's .points file (rows with enable 0 left\n"
    "                        out)\n"
    "  --no-points           leave the job's points file FILE.points unread; without\n"
    "                        --gcp or --gcp-file, its enabled control points place\n"
    "                        the map, in its system and by its fit unless --crs and\n"
    "                        --fit say otherwise\n"
    "  --fit KIND            how the control points place the map: similarity (shift,\n"
    "                        turn, one scale; two points or more), affine (the\n"
    "                        default; three), projective (four) or polynomial (second\n"
    "                        order; six)\n"
    "  --crs CRS             the map's coordinate reference system: an authority code\n"
    "                        (EPSG:32614), a PROJ string, WKT or PROJJSON that names\n"
    "                        no file, grid or web address; needs control points, and\n"
    "                        KML and GeoJSON need it\n"
    "  --to-crs CRS          reproject the placed map into this system, of the same\n"
    "                        forms (EPSG:4326 for longitude and latitude); needs\n"
    "                        --crs\n"
    "  --merge TOL           snap the ends of line segments nearer than TOL inches\n"
    "                        and join their chains into line strings\n"
    "  --simplify TOL        thin contours, keeping within TOL inches of them and\n"
    "                        crossing none\n"
    "  --append              add the job to the layers of a GeoPackage or PostGIS\n"
    "                        output, in one transaction, making them if they are not\n"
    "                        there; their coordinate system must be the job's, and\n"
    "                        a sheet they hold already is refused\n"
    "  --replace-sheet       with --append, delete the features of the job's sheet\n"
    "                        there and write the job's in the same transaction\n"
    "  --sheet NAME          the sheet of every feature; the job file's name without\n"
    "                        its ending if not given\n"
    "  --layer-prefix P      name the layers P_lines and P_points\n"
    "  --attributes FILE     the job's elevations, names and withdrawn features from\n"
    "                        FILE, not from FILE.attributes.csv beside the job\n"
    "  --no-attributes       leave the job's attributes file unread\n"
    "  --3d                  lines as 3D geometries at their elevation (DXF\n"
    "                        polylines at it; not KML); a line without one is refused\n"
    "  --index-interval N    a GeoPackage's style draws the contours whose elevation\n"
    "                        is a multiple of N heavier (index contours); five of\n"
    "                        the contours' interval if not given\n"
    "  --info                list the job's content (language, features, extent,\n"
    "                        whether it ended) and write nothing\n"
    "  --check               list by feature number, and write nothing: contours that\n"
    "                        cross another, contours' dangling ends, contours without\n"
    "                        an elevation, rows of the attributes file that match no\n"
    "                        feature\n"
    "  --end-tolerance TOL   with --check: how near in inches a contour's end must\n"
    "                        come to another contour's end or the map's edge (.02)\n"
    "  -h, --help            show this text and exit\n"
    "  -V, --version         show the version and exit\n"
    "\n"
    "An output replaces the file of its name only once it is complete; --append\n"
    "adds to it in one transaction. A FIFO or a device of the name takes the\n"
    "digitizer's languages as a stream, and refuses the GIS formats. A job whose\n"
    "file did not end (cut short, or still being written) is converted from its\n"
    "complete records, with a warning.\n"
    "\n"
    "Exit status: 0 written or listed, or --check found nothing; 1 the file or its\n"
    "attributes file could not be read, converted or written, a feature lies\n"
    "outside the coordinate system's domain, or --check found something; 2 a bad\n"
    "command line, bad control points, control points that place the map beyond\n"
    "finite numbers, a coordinate system that is refused or unknown, or a line\n"
    "without an elevation with --3d; 128+N stopped by signal N, leaving no output\n"
    "begun.\n";

const std::string kViewHelp =
    "Usage: carvelin-view [FILE] [--listen HOST:PORT] [--open]\n"
    "Serves a web page that draws a job's output file of the carvelin digitizer\n"
    "(ASCII graphics, HPGL or DMPL) while the digitizer writes it: every feature\n"
    "appears on the page the moment it is in the file. FILE is Carvelin.asc in\n"
    "the current directory when not given. The page's address is the first line\n"
    "of the output; the page is served until Ctrl-C.\n"
    "\n"
    "  --listen HOST:PORT  where to serve the page (default 127.0.0.1:8765);\n"
    "                      port 0 picks a free one. On an address other than\n"
    "                      this computer's own, that network sees the job.\n"
    "  --open              also open the page in the desktop's browser (xdg-open)\n"
    "  -h, --help          show this text and exit\n"
    "  -V, --version       show the version and exit\n"
    "\n"
    "Exit status: 0 stopped by Ctrl-C (or another stop signal), or the help or\n"
    "version shown; 1 the file's directory cannot be watched or the address\n"
    "cannot be had; 2 a bad command line.\n";

const std::vector<std::string> kPrograms = {"carvelin", "tablet-sim", "carvelin-plot", "carvelin-convert",
                                            "carvelin-view"};

// What `program --help` prints.
std::string HelpOf(const std::string& program) {
  return RunInShell(ProgramPath(program) + " --help", "/").out;
}

// The demo job and a few files beside it, in a directory of their own.
class CommandLineTableTest : public testing::Test {
 protected:
  CommandLineTableTest() {
    const std::string demo = ReadWholeFile(CARVELIN_SOURCE_DIR "/samples/demo.asc");
    WriteWholeFile(work_.File("demo.asc"), demo);
    WriteWholeFile(work_.File("-demo.asc"), demo);
    // As a copy through git or a Unix editor leaves it: LF alone.
    std::string lf = demo;
    for (std::size_t at = lf.find('\r'); at != std::string::npos; at = lf.find('\r', at)) lf.erase(at, 1);
    WriteWholeFile(work_.File("demo-lf.asc"), lf);
    // As a run that was stopped leaves it: without its end record.
    WriteWholeFile(work_.File("cut.asc"), demo.substr(0, demo.rfind("EOF\r\n")));
    WriteWholeFile(work_.File("bad.asc"), "line\r\n0 1 0  1  2  3\r\nEOF\r\n");
    WriteWholeFile(work_.File("notes.txt"), "not a tablet\n");
    WriteWholeFile(work_.File("a.tablet"), "click 1 2 1\n");
  }

  TemporaryDirectory work_;
};

struct Case {
  std::string program;
  std::string arguments;
  int status;
  std::string out;
  std::string err;
};

TEST_F(CommandLineTableTest, EveryProgramReadsItsCommandLineTheSameWay) {
  const std::map<std::string, std::string> help = {{"carvelin", kCarvelinHelp},
                                                   {"tablet-sim", kTabletSimHelp},
                                                   {"carvelin-plot", kPlotHelp},
                                                   {"carvelin-convert", kConvertHelp},
                                                   {"carvelin-view", kViewHelp}};
  const auto fault = [&help](const std::string& program, const std::string& problem) {
    return program + ": " + problem + "\n" + help.at(program);
  };
  const std::string demo = "2 lines, 3 contours, 2 well symbols, 1 point marker; 27 vertices\n";
  const std::string written_svg = "carvelin-plot: wrote x.svg, SVG at one map inch to the inch: " + demo;
  const std::string dir = work_.path();
  std::vector<Case> cases;
  // Every program: help and version in each form and order, a bad option
  // named wherever it stands, the first fault before --help.
  for (const std::string& program : kPrograms) {
    const std::string& text = help.at(program);
    const std::string version = program + " " CARVELIN_VERSION "\n";
    const std::vector<Case> common = {
        {program, "--help", 0, text, ""},
        {program, "-h", 0, text, ""},
        {program, "--version -h", 0, text, ""},
        {program, "-Vh", 0, text, ""},
        {program, "--version", 0, version, ""},
        {program, "-V", 0, version, ""},
        {program, "--baud 9600", 2, "", fault(program, "unknown option --baud")},
        {program, "--version --bogus", 2, "", fault(program, "unknown option --bogus")},
        {program, "--bogus --version", 2, "", fault(program, "unknown option --bogus")},
        {program, "--bogus --help", 2, "", fault(program, "unknown option --bogus")},
        {program, "-Vx", 2, "", fault(program, "unknown option -x")},
        {program, "--help=yes", 2, "", fault(program, "--help takes no value")},
    };
    cases.insert(cases.end(), common.begin(), common.end());
  }
  const std::vector<Case> own = {
      // The digitizer: devices named are checked before the terminal.
      {"carvelin", "--com1 /dev/ttyS0 stray", 2, "", fault("carvelin", "unexpected argument stray")},
      {"carvelin", "--com1", 2, "", fault("carvelin", "--com1 needs a device")},
      {"carvelin", "--com2=", 2, "", fault("carvelin", "--com2 needs a device")},
      {"carvelin", "-- --help", 2, "", fault("carvelin", "unexpected argument --help")},
      {"carvelin", "", 2, "", "carvelin: standard input is not a terminal\n"},
      {"carvelin", "--com1 /dev/null", 2, "", "carvelin: /dev/null: not a serial device\n"},
      {"carvelin", "--com2=notes.txt", 2, "", "carvelin: notes.txt: not a serial device\n"},
      {"carvelin", "--com1 " + dir, 2, "", "carvelin: " + dir + ": not a serial device\n"},
      {"carvelin", "--com2 /dev/no-tablet", 2, "", "carvelin: /dev/no-tablet: No such file or directory\n"},
      // The simulated tablet: one script, which must be readable.
      {"tablet-sim", "", 2, "", fault("tablet-sim", "no script")},
      {"tablet-sim", "a.tablet a.tablet", 2, "", fault("tablet-sim", "unexpected argument a.tablet")},
      {"tablet-sim", "--log", 2, "", fault("tablet-sim", "--log needs a file")},
      {"tablet-sim", "a.tablet -x", 2, "", fault("tablet-sim", "unknown option -x")},
      {"tablet-sim", "--rate 0 a.tablet", 2, "",
       fault("tablet-sim", "--rate 0: the rate is a whole number of reports a second from 1 to 1000000")},
      {"tablet-sim", "--rate=2x a.tablet", 2, "",
       fault("tablet-sim", "--rate 2x: the rate is a whole number of reports a second from 1 to 1000000")},
      {"tablet-sim", "--rate 1000001 a.tablet", 2, "",
       fault("tablet-sim", "--rate 1000001: the rate is a whole number of reports a second from 1 to 1000000")},
      {"tablet-sim", "--rate 100 --realtime a.tablet", 2, "",
       fault("tablet-sim", "--realtime and --rate exclude each other")},
      {"tablet-sim", "a.tablet --rate", 2, "", fault("tablet-sim", "--rate needs a number of reports a second")},
      {"tablet-sim", "--realtime=yes a.tablet", 2, "", fault("tablet-sim", "--realtime takes no value")},
      {"tablet-sim", dir, 2, "", "tablet-sim: cannot read " + dir + ": Is a directory\n"},
      {"tablet-sim", "--log=x.log missing.tablet", 2, "",
       "tablet-sim: cannot read missing.tablet: No such file or directory\n"},
      // The picture: -o joined or apart, in its long form, before "--".
      {"carvelin-plot", "demo.asc -o x.svg", 0, "", written_svg},
      {"carvelin-plot", "-ox.svg demo.asc", 0, "", written_svg},
      {"carvelin-plot", "--output=x.svg demo.asc", 0, "", written_svg},
      {"carvelin-plot", "-o x.svg -- -demo.asc", 0, "", written_svg},
      {"carvelin-plot", "demo.asc -o x.png", 0, "",
       "carvelin-plot: wrote x.png, PNG at 96 pixels to the map inch: " + demo},
      {"carvelin-plot", "demo.asc", 2, "", fault("carvelin-plot", "no output file (-o OUT)")},
      {"carvelin-plot", "-o x.svg", 2, "", fault("carvelin-plot", "no input file")},
      {"carvelin-plot", "demo.asc -o", 2, "", fault("carvelin-plot", "-o needs the output file's name")},
      {"carvelin-plot", "demo.asc bad.asc -o x.svg", 2, "", fault("carvelin-plot", "unexpected argument bad.asc")},
      {"carvelin-plot", "demo.asc -o x.svg -o y.svg", 2, "",
       fault("carvelin-plot", "-o y.svg: only one output file is allowed")},
      {"carvelin-plot", "demo.asc -o x.svg --gcp 1,2,3,4", 2, "", fault("carvelin-plot", "unknown option --gcp")},
      {"carvelin-plot", "--info demo.asc", 2, "", fault("carvelin-plot", "unknown option --info")},
      {"carvelin-plot", "demo.asc -o x.gif", 2, "",
       "carvelin-plot: x.gif: the picture's name must end in .svg, .png or .pdf\n"},
      {"carvelin-plot", "notes.txt -o x.svg", 1, "",
       "carvelin-plot: notes.txt: not a Carvelin job file: it begins with \"not a tablet\", where a job begins "
       "with an ASCII graphics record keyword (line, symbol, ptmark, poly, symdef or EOF), the HPGL header "
       "\"DF;\" or the DMPL header \";:\"\n"},
      {"carvelin-plot", "bad.asc -o x.svg", 1, "",
       "carvelin-plot: bad.asc: line 2: expected \" \" at column 15, found the end of the line\n"},
      // The conversion: the names plotter files go by, the language named,
      // every option in both forms, the job's content listed.
      {"carvelin-convert", "demo.asc -o x.plt", 0, "",
       "carvelin-convert: wrote x.plt, HPGL in plotter units (1000 to the inch): " + demo},
      {"carvelin-convert", "demo.asc -ox.HPG", 0, "",
       "carvelin-convert: wrote x.HPG, HPGL in plotter units (1000 to the inch): " + demo},
      {"carvelin-convert", "demo.asc --output x.dmp", 0, "",
       "carvelin-convert: wrote x.dmp, DMPL in plotter units (1000 to the inch): " + demo},
      {"carvelin-convert", "demo.asc -o x.out --to=asc", 0, "",
       "carvelin-convert: wrote x.out, ASCII graphics in tablet inches: " + demo},
      {"carvelin-convert", "--to dmpl demo.asc -o x.plt", 0, "",
       "carvelin-convert: wrote x.plt, DMPL in plotter units (1000 to the inch): " + demo},
      {"carvelin-convert", "demo.asc -o x.gpkg --merge=.01 --simplify .05", 0,
       "merge: 2 features, 4 vertices in; 1 feature, 3 vertices out\n"
       "simplify: 3 features, 20 vertices in; 3 features, 15 vertices out\n",
       "carvelin-convert: wrote x.gpkg, GeoPackage in tablet inches: "
       "1 line, 3 contours, 2 well symbols, 1 point marker; 21 vertices\n"},
      {"carvelin-convert", "--info demo.asc", 0,
       "language: ASCII graphics\n"
       "features: " + demo +
           "extent: 3.048687 to 9.440688 inches across, 2.948819 to 8.06743 inches up\n"
           "ended: yes\n",
       ""},
      {"carvelin-convert", "--info cut.asc", 0,
       "language: ASCII graphics\n"
       "features: " + demo +
           "extent: 3.048687 to 9.440688 inches across, 2.948819 to 8.06743 inches up\n"
           "ended: no, the job did not end (no end record \"EOF\"): 8 features read\n",
       ""},
      {"carvelin-convert", "demo-lf.asc -o x.plt", 0, "",
       "carvelin-convert: wrote x.plt, HPGL in plotter units (1000 to the inch): " + demo},
      {"carvelin-convert", "--info demo.asc -o x.asc", 2, "",
       fault("carvelin-convert", "--info takes the input file alone")},
      {"carvelin-convert", "--info --merge=.1 demo.asc", 2, "",
       fault("carvelin-convert", "--info takes the input file alone")},
      {"carvelin-convert", "demo.asc -o x.txt", 2, "",
       "carvelin-convert: x.txt: the output's name must end in .asc, .hpgl (.plt, .hpg), .dmpl (.dmp), .gpkg, "
       ".shp, .geojson, .dxf or .kml, or be a PostGIS database's (PG:...), or --to must name the language\n"},
      {"carvelin-convert", "demo.asc -o x.asc --append", 2, "",
       "carvelin-convert: x.asc: --append adds to a GeoPackage (.gpkg) or a PostGIS database (PG:...) only\n"},
      {"carvelin-convert", "demo.asc -o x.gpkg --sheet=", 2, "",
       fault("carvelin-convert", "--sheet needs a sheet's name")},
      {"carvelin-convert", "demo.asc -o x.gpkg --append=yes", 2, "",
       fault("carvelin-convert", "--append takes no value")},
      {"carvelin-convert", "demo.asc -o x.out --to svg", 2, "",
       fault("carvelin-convert", "--to svg: the language is asc, hpgl or dmpl")},
      {"carvelin-convert", "demo.asc -o x.gpkg --gcp=1,2,3", 2, "",
       fault("carvelin-convert", "--gcp 1,2,3: a control point is X,Y,E,N: four numbers apart by commas")},
      {"carvelin-convert", "demo.asc -o x.gpkg --gcp", 2, "",
       fault("carvelin-convert", "--gcp needs a control point X,Y,E,N")},
      {"carvelin-convert", "demo.asc -o x.gpkg --crs=", 2, "",
       fault("carvelin-convert", "--crs needs a coordinate system")},
      {"carvelin-convert", "demo.asc -o x.gpkg --gcp-file missing.points", 2, "",
       fault("carvelin-convert",
             "--gcp-file missing.points: cannot read missing.points: No such file or directory")},
      {"carvelin-convert", "demo.asc -o x.gpkg --to-crs=EPSG:4326", 2, "",
       "carvelin-convert: x.gpkg: reprojecting (--to-crs) needs the map's own coordinate system (--crs)\n"},
      {"carvelin-convert", "missing.asc -o x.asc", 1, "",
       "carvelin-convert: cannot read missing.asc: No such file or directory\n"},
      // The attributes: their file named or ignored, never both; --3d only
      // where a format holds heights as the map's own.
      {"carvelin-convert", "demo.asc -o x.gpkg --attributes a.csv --no-attributes", 2, "",
       fault("carvelin-convert", "--no-attributes: --attributes names a file that --no-attributes ignores")},
      {"carvelin-convert", "demo.asc -o x.gpkg --no-attributes --attributes=a.csv", 2, "",
       fault("carvelin-convert", "--attributes a.csv: --attributes names a file that --no-attributes ignores")},
      {"carvelin-convert", "demo.asc -o x.gpkg --attributes", 2, "",
       fault("carvelin-convert", "--attributes needs an attributes file")},
      {"carvelin-convert", "demo.asc -o x.gpkg --no-attributes=yes", 2, "",
       fault("carvelin-convert", "--no-attributes takes no value")},
      {"carvelin-convert", "demo.asc -o x.asc --3d", 2, "",
       "carvelin-convert: x.asc: control points, coordinate systems, cleaning, --3d and --index-interval are for "
       "the GIS and CAD formats (.gpkg, .shp, .geojson, .dxf or .kml)\n"},
      {"carvelin-convert", "demo.asc -o x.kml --3d", 2, "",
       "carvelin-convert: x.kml: --3d: KML's altitudes are metres above the sea, and a map's elevations may be "
       "in any unit; write a GeoPackage (.gpkg), shapefile, GeoJSON, DXF or PostGIS output\n"},
      {"carvelin-convert", "demo.asc -o x.gpkg --3d", 2, "",
       "carvelin-convert: x.gpkg: --3d: feature 1 (a line) has no elevation\n"},
      // The languages hold no attributes, and say so.
      {"carvelin-convert", "demo.asc -o x.plt --attributes=demo.asc", 0, "",
       "carvelin-convert: note: the digitizer's languages hold no attributes: those of demo.asc are not in "
       "x.plt\ncarvelin-convert: wrote x.plt, HPGL in plotter units (1000 to the inch): " + demo},
      {"carvelin-convert", "demo.asc -o x.gpkg --attributes=demo.asc", 1, "",
       "carvelin-convert: demo.asc: line 1: the header is not \"feature,kind,x,y,elevation,name,withdrawn\"\n"},
      // The live view: one file, an address in both forms (the serving
      // itself is view_run_test's).
      {"carvelin-view", "a.asc b.asc", 2, "", fault("carvelin-view", "unexpected argument b.asc")},
      {"carvelin-view", "--listen", 2, "", fault("carvelin-view", "--listen needs HOST:PORT, as in 127.0.0.1:8765")},
      {"carvelin-view", "--listen=8765", 2, "",
       fault("carvelin-view", "--listen 8765: not HOST:PORT, as in 127.0.0.1:8765")},
      {"carvelin-view", "--listen 1.2.3:99999", 2, "",
       fault("carvelin-view", "--listen 1.2.3:99999: the port is out of range (0 to 65535)")},
      {"carvelin-view", "--listen=[::1]:123456789012", 2, "",
       fault("carvelin-view", "--listen [::1]:123456789012: the port is out of range (0 to 65535)")},
      {"carvelin-view", "--open=yes", 2, "", fault("carvelin-view", "--open takes no value")},
  };
  cases.insert(cases.end(), own.begin(), own.end());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.arguments);
    const ProgramRun outcome = RunInShell(ProgramPath(c.program) + " " + c.arguments, dir);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }
}

// A carvelin-convert copied without its helper for GIS outputs names both
// places it looks for it: beside itself, and where it is installed.
TEST_F(CommandLineTableTest, ConvertWithoutItsHelperNamesBothPlaces) {
  std::filesystem::create_directory(work_.File("bin"));
  std::filesystem::copy_file(ProgramPath("carvelin-convert"), work_.File("bin/carvelin-convert"));
  const ProgramRun run = RunInShell("bin/carvelin-convert demo.asc -o x.gpkg", work_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // The program knows its place by its real path.
  const std::filesystem::path real = std::filesystem::canonical(work_.path());
  EXPECT_EQ(run.err, "carvelin-convert: cannot run " + (real / "bin/carvelin-convert-gis").string() + " or " +
                         (real / "libexec/carvelin/carvelin-convert-gis").string() + ": No such file or directory\n");
}

std::string OneBlankBetweenWords(const std::string& text) {
  return std::regex_replace(std::regex_replace(text, std::regex(R"(\s+)"), " "), std::regex(R"(^ | $)"), "");
}

// A man page's text without its formatting, the blanks between words made
// one: "\fB-o\fR out" becomes "-o out".
std::string PlainRoff(const std::string& roff) {
  std::istringstream lines(roff);
  std::string text, line;
  while (std::getline(lines, line)) {
    if (line.starts_with(".")) {
      const std::size_t blank = line.find(' ');
      line = blank == std::string::npos ? "" : line.substr(blank + 1);
    }
    text += line + " ";
  }
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\&)"), "");
  return OneBlankBetweenWords(text);
}

// What --help says of the exit statuses, the man page says in the same
// words; the table above holds each program to them.
TEST(ExitStatusTest, HelpAndManPageTellTheSameStatuses) {
  for (const std::string& program : kPrograms) {
    SCOPED_TRACE(program);
    const std::string help = HelpOf(program);
    const std::size_t at = help.find("\nExit status: ");
    ASSERT_NE(at, std::string::npos) << help;
    const std::string statuses = help.substr(at + 14, help.find("\n\n", at + 1) - at - 14);
    const std::string page = ReadWholeFile(CARVELIN_SOURCE_DIR "/man/" + program + ".1");
    const std::size_t section = page.find(".SH EXIT STATUS\n");
    ASSERT_NE(section, std::string::npos);
    const std::size_t body = section + 16;
    // The section's first paragraph; details may follow.
    const std::string man_statuses = page.substr(body, std::min(page.find("\n.SH", body), page.find("\n.PP", body)) - body);
    EXPECT_EQ(PlainRoff(man_statuses), OneBlankBetweenWords(statuses));
  }
}

}  // namespace
}  // namespace carvelin
