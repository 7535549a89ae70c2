// carvelin-convert into a real PostgreSQL server with PostGIS: the
// throwaway cluster that pg_virtualenv makes for these tests alone (ctest's
// PostGisServer), reached as libpq reaches any server, through PGHOST,
// PGPORT, PGUSER and PGPASSWORD. The database is looked at with psql and
// ogrinfo, as its users would.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "testing/gis_test_support.h"
#include "testing/test_directory.h"
#include "testing/test_tool.h"
#include "testing/job_test_support.h"

namespace carvelin {
namespace {

using gis_test::GdalReading;
using gis_test::PlacedIn;
using gis_test::ToolOutput;
using gis_test::With;

// A port of 127.0.0.1 that nothing listens on.
int FreePort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  close(socket);
  return ntohs(address.sin_port);
}

const std::vector<std::string> kAttributes = {"feature", "kind", "size", "sheet", "source"};

// Every row of the two tables, in the order they went in, geometry and all.
const char kRows[] =
    "SELECT 'lines', ogc_fid, feature, sheet, source, ST_AsEWKT(wkb_geometry) FROM lines ORDER BY ogc_fid;"
    "SELECT 'points', ogc_fid, feature, kind, size, sheet, source, ST_AsEWKT(wkb_geometry) FROM points "
    "ORDER BY ogc_fid;";

class PostGisServerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("PGPORT"), nullptr)
        << "these tests need the server pg_virtualenv makes: ctest -R PostGisServer";
    database_ = NewDatabase();
  }

  void TearDown() override {
    for (const std::string& database : databases_) {
      Psql("postgres", "DROP DATABASE IF EXISTS " + database + " WITH (FORCE)");
    }
    Psql("postgres", "DROP ROLE IF EXISTS tablet");
  }

  // A database of its own for this test, with PostGIS unless told.
  std::string NewDatabase(bool postgis = true) {
    const std::string database =
        "carvelin_" + std::to_string(getpid()) + "_" + std::to_string(databases_.size() + made_++);
    Psql("postgres", "CREATE DATABASE " + database);
    databases_.push_back(database);
    if (postgis) Psql(database, "CREATE EXTENSION postgis");
    return database;
  }

  // What psql prints for `sql`, unaligned, values apart by "|".
  std::string Psql(const std::string& database, const std::string& sql) {
    std::ofstream(directory_.File("query.sql")) << sql;
    return ToolOutput({"psql", "-X", "-q", "-At", "-v", "ON_ERROR_STOP=1", "-d", database, "-f",
                       directory_.File("query.sql")});
  }

  // Writes the sample map as the job file `name`.
  std::string Job(const std::string& name) {
    std::ofstream(directory_.File(name), std::ios::binary)
        << job_test::WriteJob(Language::kAsciiGraphics, job_test::SampleMap);
    return directory_.File(name);
  }

  // The real carvelin-convert, with `environment` ("PGPASSWORD=x") before
  // the test's own.
  ProgramRun Convert(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    std::vector<std::string> command = {"env"};
    command.insert(command.end(), environment.begin(), environment.end());
    command.push_back(ProgramPath("carvelin-convert"));
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(command);
  }

  void ExpectConverted(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    const ProgramRun run = Convert(arguments, environment);
    EXPECT_EQ(run.status, 0) << run.err;
    // One line tells what was written.
    EXPECT_TRUE(run.err.starts_with("carvelin-convert: wrote ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }

  // As ExpectConverted, after the line of what was applied from the job's
  // attributes file.
  void ExpectConvertedWithAttributes(const std::vector<std::string>& arguments) {
    const ProgramRun run = Convert(arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.err.starts_with("carvelin-convert: attributes from ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
  }

  std::string Pg(const std::string& database) const { return "PG:dbname=" + database; }

  TemporaryDirectory directory_;
  std::string database_;

 private:
  std::vector<std::string> databases_;
  static inline int made_ = 0;
};

TEST_F(PostGisServerTest, TwoJobsAppendedAsTwoSheetsHoldEveryFeatureWithItsSheet) {
  const std::string n42 = Job("n42.asc"), n43 = Job("n43.asc");
  ExpectConverted(With({n42, "-o", Pg(database_), "--append"}, PlacedIn("EPSG:32614")));
  ExpectConverted(With({n43, "-o", Pg(database_), "--append", "--sheet", "N43 east"}, PlacedIn("EPSG:32614")));

  EXPECT_EQ(Psql(database_, "SELECT f_table_name, f_geometry_column, srid, type FROM geometry_columns "
                            "ORDER BY f_table_name"),
            "lines|wkb_geometry|32614|LINESTRING\n"
            "points|wkb_geometry|32614|POINT\n");
  EXPECT_EQ(Psql(database_, "SELECT table_name, column_name, data_type FROM information_schema.columns "
                            "WHERE table_name IN ('lines', 'points') ORDER BY table_name, ordinal_position"),
            "lines|ogc_fid|integer\n"
            "lines|feature|character varying\n"
            "lines|sheet|character varying\n"
            "lines|source|character varying\n"
            "lines|elevation|double precision\n"
            "lines|name|character varying\n"
            "lines|wkb_geometry|USER-DEFINED\n"
            "points|ogc_fid|integer\n"
            "points|feature|character varying\n"
            "points|kind|character varying\n"
            "points|size|double precision\n"
            "points|sheet|character varying\n"
            "points|source|character varying\n"
            "points|elevation|double precision\n"
            "points|name|character varying\n"
            "points|wkb_geometry|USER-DEFINED\n");
  EXPECT_EQ(Psql(database_, "SELECT 'lines', sheet, source, feature, count(*) FROM lines "
                            "GROUP BY sheet, source, feature ORDER BY sheet DESC, feature;"
                            "SELECT 'points', sheet, source, kind, count(*) FROM points "
                            "GROUP BY sheet, source, kind ORDER BY sheet DESC, kind"),
            "lines|n42|n42.asc|contour|3\n"
            "lines|n42|n42.asc|line|2\n"
            "lines|N43 east|n43.asc|contour|3\n"
            "lines|N43 east|n43.asc|line|2\n"
            "points|n42|n42.asc|Diamond|1\n"
            "points|n42|n42.asc|Dry Hole|1\n"
            "points|n42|n42.asc|Oil Producer|2\n"
            "points|N43 east|n43.asc|Diamond|1\n"
            "points|N43 east|n43.asc|Dry Hole|1\n"
            "points|N43 east|n43.asc|Oil Producer|2\n");

  // A GIS reads the tables as it reads a GeoPackage the same two jobs went into.
  const std::string series = directory_.File("series.gpkg");
  ExpectConverted(With({n42, "-o", series, "--append"}, PlacedIn("EPSG:32614")));
  ExpectConverted(With({n43, "-o", series, "--append", "--sheet", "N43 east"}, PlacedIn("EPSG:32614")));
  EXPECT_EQ(GdalReading(Pg(database_), kAttributes), GdalReading(series, kAttributes));
  const std::string layer = ToolOutput({"ogrinfo", "-ro", "-so", Pg(database_), "points"});
  EXPECT_NE(layer.find("Feature Count: 8\n"), std::string::npos) << layer;
  EXPECT_NE(layer.find("ID[\"EPSG\",32614]]"), std::string::npos) << layer;
}

TEST_F(PostGisServerTest, ALayerPrefixNamesTheTablesAndAMapNotPlacedHasSridZero) {
  ExpectConverted({Job("n42.asc"), "-o", Pg(database_), "--append", "--layer-prefix", "survey_1"});
  EXPECT_EQ(Psql(database_, "SELECT f_table_name, srid FROM geometry_columns ORDER BY f_table_name"),
            "survey_1_lines|0\nsurvey_1_points|0\n");
  ExpectConverted(
      {directory_.File("n42.asc"), "-o", Pg(database_), "--append", "--layer-prefix", "survey_1", "--sheet", "n43"});
  EXPECT_EQ(Psql(database_, "SELECT count(*) FROM survey_1_lines; SELECT count(*) FROM survey_1_points"),
            "10\n8\n");
}

// libpq takes the password from the standard places; none is on the
// command line.
TEST_F(PostGisServerTest, ThePasswordComesFromAPasswordFile) {
  const std::string passwords = directory_.File("pgpass");
  std::ofstream(passwords) << ("127.0.0.1:" + std::string(std::getenv("PGPORT")) + ":*:" + std::getenv("PGUSER") +
                               ":" + std::getenv("PGPASSWORD") + "\n");
  chmod(passwords.c_str(), 0600);
  // An empty PGPASSWORD is none: libpq looks in the password file.
  ExpectConverted({Job("n42.asc"), "-o", Pg(database_), "--append"}, {"PGPASSWORD=", "PGPASSFILE=" + passwords});
  EXPECT_EQ(Psql(database_, "SELECT count(*) FROM lines"), "5\n");
}

TEST_F(PostGisServerTest, TablesThereAlreadyAreAddedToWithAppendOnly) {
  const std::string job = Job("n42.asc");
  ExpectConverted({job, "-o", Pg(database_)});
  const std::string rows = Psql(database_, kRows);
  const ProgramRun outcome = Convert({job, "-o", Pg(database_)});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "carvelin-convert: " + Pg(database_) + ": the layer lines is there already (--append adds to it)\n");
  EXPECT_EQ(Psql(database_, kRows), rows);
}

// A sheet is in the database once: the same sheet appended again is
// refused, naming it, unless it replaces the rows of the sheet there in the
// same transaction, the other sheets' rows kept.
TEST_F(PostGisServerTest, ASheetThereAlreadyIsRefusedUnlessItIsReplaced) {
  const std::string n42 = Job("n42.asc"), n43 = Job("n43.asc"), again = Job("n42 again.asc");
  ExpectConverted({n42, "-o", Pg(database_), "--append"});
  ExpectConverted({n43, "-o", Pg(database_), "--append"});
  const std::string rows = Psql(database_, kRows);
  const ProgramRun refused = Convert({again, "-o", Pg(database_), "--append", "--sheet", "n42"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "carvelin-convert: " + Pg(database_) +
                             ": the sheet \"n42\" is there already (--replace-sheet replaces it)\n");
  EXPECT_EQ(Psql(database_, kRows), rows);

  // A replacement that fails part-way leaves the sheet's rows as they were.
  Psql(database_, "ALTER TABLE points ADD CONSTRAINT no_diamond CHECK (kind <> 'Diamond' OR source <> 'n42 again.asc')");
  const ProgramRun failed = Convert({again, "-o", Pg(database_), "--append", "--sheet", "n42", "--replace-sheet"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err.substr(0, failed.err.find('\n')),
            "carvelin-convert: " + Pg(database_) + ": nothing of this job is written: cannot write feature 6 (a point marker)")
      << failed.err;
  EXPECT_EQ(Psql(database_, kRows), rows);

  Psql(database_, "ALTER TABLE points DROP CONSTRAINT no_diamond");
  ExpectConverted({again, "-o", Pg(database_), "--append", "--sheet", "n42", "--replace-sheet"});
  EXPECT_EQ(Psql(database_, "SELECT 'lines', sheet, source, count(*) FROM lines GROUP BY sheet, source ORDER BY sheet;"
                            "SELECT 'points', sheet, source, count(*) FROM points GROUP BY sheet, source "
                            "ORDER BY sheet"),
            "lines|n42|n42 again.asc|5\n"
            "lines|n43|n43.asc|5\n"
            "points|n42|n42 again.asc|4\n"
            "points|n43|n43.asc|4\n");
}

// One transaction takes the whole job or none of it: whatever stops it
// part-way, after rows of it went in, the rows of the jobs before are as
// they were and none of this one is there.
TEST_F(PostGisServerTest, AWriteThatFailsPartWayLeavesTheEarlierRowsAsTheyWere) {
  struct Case {
    std::string what;
    std::string sql;  // run after the first job
    std::vector<std::string> environment;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"the connection is killed in the middle of the lines",
       "CREATE FUNCTION cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
       "IF (SELECT count(*) FROM lines WHERE sheet = 'n43') = 2 THEN "
       "PERFORM pg_terminate_backend(pg_backend_pid()); END IF; RETURN NEW; END $$;"
       "CREATE TRIGGER cut BEFORE INSERT ON lines FOR EACH ROW EXECUTE FUNCTION cut();",
       {}, "nothing of this job is written: cannot write feature 7 (a contour)"},
      {"the table of points is read-only for the tablet's user",
       "CREATE ROLE tablet LOGIN PASSWORD 'tablet pass';"
       "GRANT SELECT, INSERT ON lines TO tablet; GRANT USAGE ON SEQUENCE lines_ogc_fid_seq TO tablet;"
       "GRANT SELECT ON points TO tablet;",
       {"PGUSER=tablet", "PGPASSWORD=tablet pass"}, "nothing of this job is written: cannot write feature 3 (a well symbol)"},
      {"a constraint refuses the last point",
       "ALTER TABLE points ADD CONSTRAINT no_diamond CHECK (kind <> 'Diamond' OR sheet = 'n42');", {},
       "nothing of this job is written: cannot write feature 6 (a point marker)"},
  };
  const std::string n42 = Job("n42.asc"), n43 = Job("n43.asc");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string database = NewDatabase();
    ExpectConverted(With({n42, "-o", Pg(database), "--append"}, PlacedIn("EPSG:32614")));
    Psql(database, c.sql);
    const std::string rows = Psql(database, kRows);
    const ProgramRun outcome = Convert(With({n43, "-o", Pg(database), "--append"}, PlacedIn("EPSG:32614")),
                                    c.environment);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), "carvelin-convert: " + Pg(database) + ": " + c.message)
        << outcome.err;
    EXPECT_EQ(Psql(database, kRows), rows);
    EXPECT_EQ(Psql(database, "SELECT count(*) FROM lines WHERE sheet = 'n43'"), "0\n");
  }
}

TEST_F(PostGisServerTest, ABadDatabaseOrTableIsOneLineAndStatusOneAndNothingIsWritten) {
  const std::string placed = NewDatabase();
  const std::string plain = NewDatabase(false);
  const std::string foreign = NewDatabase();
  const std::string job = Job("n42.asc");
  ExpectConverted(With({job, "-o", Pg(placed), "--append"}, PlacedIn("EPSG:32614")));
  Psql(foreign, "CREATE TABLE points (id serial PRIMARY KEY, name text)");
  const std::string unreachable = "PG:dbname=" + database_ + " host=127.0.0.1 port=" + std::to_string(FreePort());

  struct Case {
    std::string output;
    std::vector<std::string> options;
    std::vector<std::string> environment;
    std::string message;
  };
  const std::vector<Case> cases = {
      {unreachable, {}, {}, unreachable + ": the database server cannot be reached"},
      {"PG:dbname=carvelin_no_such_database", {}, {},
       "PG:dbname=carvelin_no_such_database: the server has no database of that name"},
      {Pg(database_), {}, {"PGPASSWORD=not-the-password"},
       Pg(database_) + ": the server refused the user or the password (PGPASSWORD, ~/.pgpass)"},
      {"PG:dbname=" + database_ + " user=nobody", {}, {},
       "PG:user=nobody dbname=" + database_ + ": the server refused the user or the password (PGPASSWORD, ~/.pgpass)"},
      {Pg(plain), {}, {}, Pg(plain) + ": the database has no PostGIS (its owner adds it: CREATE EXTENSION postgis)"},
      {Pg(foreign), {"--append"}, {}, Pg(foreign) + ": the layer points is not one of carvelin's: it has no geometry"},
      {Pg(placed), With({"--append"}, PlacedIn("EPSG:32615")), {},
       Pg(placed) + ": the layer lines is in EPSG:32614 (WGS 84 / UTM zone 14N), this job is in EPSG:32615 "
                    "(WGS 84 / UTM zone 15N)"},
      {Pg(placed), {"--append"}, {},
       Pg(placed) + ": the layer lines is in EPSG:32614 (WGS 84 / UTM zone 14N), this job has no coordinate system"},
  };
  const std::string tables =
      "SELECT table_catalog, table_name FROM information_schema.tables WHERE table_schema = 'public' "
      "ORDER BY table_name";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const std::string before = Psql(placed, kRows) + Psql(foreign, tables) + Psql(plain, tables);
    const ProgramRun outcome = Convert(With({job, "-o", c.output}, c.options), c.environment);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), "carvelin-convert: " + c.message) << outcome.err;
    EXPECT_EQ(outcome.err.find(std::getenv("PGPASSWORD")), std::string::npos) << outcome.err;
    EXPECT_EQ(Psql(placed, kRows) + Psql(foreign, tables) + Psql(plain, tables), before);
  }
}

// The job's elevations and names in their columns, a line at its
// elevation with --3d (LineStringZ); tables made before those columns are
// given them in the job's transaction.
TEST_F(PostGisServerTest, TheAttributesGoInTheirColumnsAndTablesMadeBeforeThemAreGivenThem) {
  const auto job = [&](const std::string& name, const std::string& attributes) {
    std::ofstream(directory_.File(name), std::ios::binary)
        << "line\r\n0 1 0  1  1  2  1 \r\nline\r\n0 1 0  3  1  4  1 \r\nEOF\r\n";
    std::ofstream(directory_.File(name + ".attributes.csv"), std::ios::binary)
        << "feature,kind,x,y,elevation,name,withdrawn\r\n" << attributes;
    return directory_.File(name);
  };
  const std::string n42 = job("n42.asc", "1,line,1,1,12.5,Fence,\r\n2,line,3,1,,,yes\r\n");
  const ProgramRun run = Convert({n42, "-o", Pg(database_), "--append"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "carvelin-convert: attributes from " + n42 + ".attributes.csv: 1 elevation, 1 name, 1 withdrawn\n"
                     "carvelin-convert: wrote PG:dbname=" + database_ + ", PostGIS in tablet inches: 1 line; 2 vertices\n");
  Psql(database_, "ALTER TABLE lines DROP COLUMN elevation, DROP COLUMN name;"
                  "ALTER TABLE points DROP COLUMN elevation, DROP COLUMN name");
  const std::string n43 = job("n43.asc", "1,line,1,1,-3,,\r\n2,line,3,1,7,Ditch,\r\n");
  ExpectConvertedWithAttributes({n43, "-o", Pg(database_), "--append"});
  EXPECT_EQ(Psql(database_, "SELECT sheet, elevation, name, ST_AsEWKT(wkb_geometry) FROM lines ORDER BY ogc_fid"),
            "n42|||LINESTRING(1 1,2 1)\n"
            "n43|-3||LINESTRING(1 1,2 1)\n"
            "n43|7|Ditch|LINESTRING(3 1,4 1)\n");

  const std::string prefix = "survey";
  ExpectConvertedWithAttributes({n43, "-o", Pg(database_), "--layer-prefix", prefix, "--3d"});
  EXPECT_EQ(Psql(database_, "SELECT f_table_name, type, coord_dimension FROM geometry_columns "
                            "WHERE f_table_name LIKE 'survey%' ORDER BY f_table_name;"
                            "SELECT ST_AsEWKT(wkb_geometry) FROM survey_lines ORDER BY ogc_fid"),
            "survey_lines|LINESTRING|3\n"
            "survey_points|POINT|2\n"
            "LINESTRING(1 1 -3,2 1 -3)\n"
            "LINESTRING(3 1 7,4 1 7)\n");
}

}  // namespace
}  // namespace carvelin
