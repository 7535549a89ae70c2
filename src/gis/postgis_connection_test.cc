/*
 * Checks what libpq's parser makes of PostGIS output names, with no database server: the masked
 * and full spellings, the first secret's name and the refusal texts. Readable names are checked
 * against a table of expected strings, and names libpq rejects go through the constructor,
 * ShownOutput and RefusePostGisName in turn.
 */
#include "gis/postgis_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gis/gis_error.h"

namespace carvelin {
namespace {

TEST(PostGisConnectionTest, LibpqReadsTheStringAndMessagesShowItWithoutItsSecrets) {
  struct Case {
    std::string output;
    std::string shown;
    std::string opened;
    std::string secret;
  };
  // The expected strings follow the order of libpq's option table, not of the input: user and
  // password come before dbname, then host and port, and sslpassword after dbname.
  const std::vector<Case> cases = {
      {"PG:dbname=maps host=db user=ann", "PG:user=ann dbname=maps host=db", "PG:user=ann dbname=maps host=db", ""},
      {"pg:dbname = maps  port=5433", "PG:dbname=maps port=5433", "PG:dbname=maps port=5433", ""},
      {"PG:dbname=maps password=s3cret", "PG:password=*** dbname=maps", "PG:password=s3cret dbname=maps",
       "password"},
      {"PG:password='two words' dbname=maps", "PG:password=*** dbname=maps",
       "PG:password='two words' dbname=maps", "password"},
      {"PG:postgresql://ann:s3cret@db:5433/maps", "PG:user=ann password=*** dbname=maps host=db port=5433",
       "PG:user=ann password=s3cret dbname=maps host=db port=5433", "password"},
      {"PG:sslpassword=s3cret dbname=maps", "PG:dbname=maps sslpassword=***",
       "PG:dbname=maps sslpassword=s3cret", "sslpassword"},
      {"PG:dbname='my maps' options='-c search_path=sheets'",
       "PG:dbname='my maps' options='-c search_path=sheets'",
       "PG:dbname='my maps' options='-c search_path=sheets'", ""},
      {"PG:dbname='it\\'s' host=db", "PG:dbname='it\\'s' host=db", "PG:dbname='it\\'s' host=db", ""},
      // An empty password asks for none.
      {"PG:dbname=maps password=", "PG:password=*** dbname=maps", "PG:password='' dbname=maps", ""},
      {"PG:", "PG:", "PG:", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    // The constructor cuts the prefix off unchecked, so a name without it must stop the test here.
    ASSERT_TRUE(NamesPostGis(c.output));
    const PostGisConnection connection(c.output);
    EXPECT_EQ(connection.shown(), c.shown);
    EXPECT_EQ(connection.opened(), c.opened);
    EXPECT_EQ(connection.secret(), c.secret);
    EXPECT_EQ(ShownOutput(c.output), c.shown);
  }
}

// libpq's own reason would quote the string back, password and all.
TEST(PostGisConnectionTest, AStringLibpqCannotReadIsNeverShown) {
  // In turn: a quote left open, a word with no equals sign, a keyword libpq does not know, and a
  // bad percent escape in an address.
  for (const std::string output : {"PG:dbname='maps", "PG:password=s3cret word", "PG:active_schema=s3cret",
                                   "PG:postgresql://ann:s3%zzcret@db/maps"}) {
    SCOPED_TRACE(output);
    EXPECT_THROW(PostGisConnection{output}, GisError);
    EXPECT_EQ(ShownOutput(output), "PG:(connection string not shown)");
    const std::string refusal = RefusePostGisName(output);
    EXPECT_EQ(refusal,
              "libpq cannot read the connection string: it is keyword=value pairs (a value with blanks in "
              "single quotes) or a postgresql:// address");
  }
}

// The refusal names the keyword that holds the secret, not its value, and an empty string means
// the name will do.
TEST(PostGisConnectionTest, APasswordOnTheCommandLineIsRefused) {
  EXPECT_EQ(RefusePostGisName("PG:dbname=maps host=db"), "");
  EXPECT_EQ(RefusePostGisName("PG:dbname=maps password=s3cret"),
            "a password on the command line is seen by every user of the machine: give it in PGPASSWORD "
            "or ~/.pgpass");
}

TEST(PostGisConnectionTest, OnlyPgNamesADatabaseAndOtherNamesShowAsGiven) {
  // Only a prefix at the very start counts: PG lacks the colon, and in maps/PG:x.gpkg it comes
  // after a directory.
  for (const std::string output : {"map.gpkg", "PG", "PGmaps.gpkg", "maps/PG:x.gpkg"}) {
    EXPECT_FALSE(NamesPostGis(output)) << output;
    EXPECT_EQ(ShownOutput(output), output);
  }
}

}  // namespace
}  // namespace carvelin
