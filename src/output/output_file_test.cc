#include "output/output_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "testing/fake_platform.h"
#include "testing/trap_test_fixture.h"

namespace carvelin {
namespace {

using Operation = FakeFileSystem::Operation;

class OutputFileTest : public TrapTest {
 protected:
  void Rename() { AskToRename(display_, keyboard_, files_, trap_); }
  std::string Row(int row) const { return display_.screen().RowText(row); }

  OutputFile output_{files_, trap_};
};

TEST_F(OutputFileTest, WritesLinesWithCrLfAndCountsColumns) {
  output_.Open();
  output_.Write("line");
  EXPECT_EQ(output_.Column(), 4);
  output_.EndLine();
  EXPECT_EQ(output_.Column(), 0);
  output_.Close();
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "line\r\n");
}

// A record goes to the disk whole, when the writer has finished it.
TEST_F(OutputFileTest, WritesAreHeldUntilFlushed) {
  output_.Open();
  output_.Write("PU1,2;");
  output_.Write("PD3,4;");
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "");
  output_.Flush();
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "PU1,2;PD3,4;");
  output_.Write("SP;");
  output_.Close();
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "PU1,2;PD3,4;SP;");
}

// The job a crash or a forgotten renaming left under the default name is
// kept once, as the backup; the next opening's empty file is not.
TEST_F(OutputFileTest, OpeningAgainKeepsThePreviousJobsFileAsTheBackup) {
  files_.PutFile("Carvelin.asc", "old job");
  files_.PutFile("Carvelin.asc~", "older job");
  output_.Open();
  output_.Write("new");
  output_.Close();
  output_.Open();
  output_.Close();
  output_.Open();
  output_.Close();
  EXPECT_EQ(files_.files(), (std::map<std::string, std::string>{{"Carvelin.asc", ""},
                                                                 {"Carvelin.asc~", "new"}}));
  EXPECT_EQ(files_.journal(),
            (std::vector<std::string>{"backup Carvelin.asc Carvelin.asc~", "create Carvelin.asc",
                                      "backup Carvelin.asc Carvelin.asc~", "create Carvelin.asc",
                                      "create Carvelin.asc"}));
  EXPECT_EQ(display_.Text(), std::string(25, '\n'));
}

TEST_F(OutputFileTest, ABackupThatFailsGoesThroughTheTrap) {
  files_.PutFile("Carvelin.asc", "old job");
  files_.FailOn(Operation::kBackup, kDiskNotReady);
  keys_.Type(" ");
  output_.Open();
  EXPECT_EQ(files_.Contents("Carvelin.asc~"), "old job");
  EXPECT_EQ(Row(2), MessageRow("Disk not ready - Check drive door - Press any key to resume."));
  files_.PutFile("Carvelin.asc", "second job");
  files_.FailOn(Operation::kBackup, kPathFileAccessError);
  EXPECT_THROW(output_.Open(), PlatformError);
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "second job");
}

TEST_F(OutputFileTest, ADriveNotReadyIsShownAndTheSameWriteIsMadeAgain) {
  output_.Open();
  files_.FailOn(Operation::kWrite, kDiskNotReady);
  keys_.Type(" ");
  output_.Write("PU1,2;");
  output_.Close();
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "PU1,2;");
  EXPECT_EQ(Row(2), MessageRow("Disk not ready - Check drive door - Press any key to resume."));
  EXPECT_EQ(display_.beeps(), 1);
  EXPECT_TRUE(keys_.finished());
}

TEST_F(OutputFileTest, ADiskNotReadyWhenOpeningIsRetriedToo) {
  files_.FailOn(Operation::kCreate, kDiskNotReady);
  keys_.Type(" ");
  output_.Open();
  EXPECT_EQ(files_.journal(), std::vector<std::string>{"create Carvelin.asc"});
}

TEST_F(OutputFileTest, AFullDiskEndsTheRunWithItsMessage) {
  output_.Open();
  files_.FailOn(Operation::kWrite, kDiskFull);
  try {
    output_.Write("x");
    output_.Flush();
    FAIL();
  } catch (const PlatformError& e) {
    EXPECT_EQ(std::string(e.what()), "Disk full");
  }
}

TEST_F(OutputFileTest, AnswersOtherThanYesKeepTheName) {
  for (const char* answer : {"n", "", "yes", "N"}) {
    files_.PutFile("Carvelin.asc", "data");
    keys_.Answer({answer});
    Rename();
    EXPECT_EQ(files_.files().size(), 1u) << answer;
    EXPECT_EQ(Row(1), std::string("Rename Carvelin.Asc output file? (Y/N)") + answer);
    EXPECT_EQ(Row(2), "");
  }
  EXPECT_TRUE(files_.journal().empty());
}

TEST_F(OutputFileTest, RenamesToANewNameInADirectory) {
  files_.PutFile("Carvelin.asc", "data");
  files_.MakeDirectory("maps");
  keys_.Answer({"Y", " maps/well.asc "});
  Rename();
  EXPECT_EQ(files_.Contents("maps/well.asc"), "data");
  EXPECT_FALSE(files_.Exists("Carvelin.asc"));
  EXPECT_EQ(display_.Text(), "Rename Carvelin.Asc output file? (Y/N)Y\n"
                             "Enter New Filename.Ext maps/well.asc \n" + std::string(23, '\n'));
}

// The attributes entered beside the job and its control points take its
// new name with it, and the operator sees the same screens as for a job
// without them.
TEST_F(OutputFileTest, TheFilesBesideTheJobFollowItsRenaming) {
  files_.PutFile("Carvelin.asc", "data");
  files_.PutFile("Carvelin.asc.attributes.csv", "rows");
  files_.PutFile("Carvelin.asc.points", "points");
  files_.MakeDirectory("maps");
  keys_.Answer({"Y", " maps/well.asc "});
  Rename();
  EXPECT_EQ(files_.files(), (std::map<std::string, std::string>{{"maps/well.asc", "data"},
                                                                 {"maps/well.asc.attributes.csv", "rows"},
                                                                 {"maps/well.asc.points", "points"}}));
  EXPECT_EQ(display_.Text(), "Rename Carvelin.Asc output file? (Y/N)Y\n"
                             "Enter New Filename.Ext maps/well.asc \n" + std::string(23, '\n'));
  EXPECT_EQ(display_.beeps(), 0);
}

// A file beside the job never takes the place of another: the job is
// renamed, the one line names what kept its name, and after a key the
// program goes on.
TEST_F(OutputFileTest, AFileBesideTheJobThatCannotFollowKeepsItsNameAndSaysSo) {
  files_.PutFile("Carvelin.asc", "data");
  files_.PutFile("Carvelin.asc.attributes.csv", "rows");
  files_.PutFile("well.asc.attributes.csv", "another job's rows");
  keys_.Answer({"Y", "well.asc"});
  keys_.Type(" ");
  Rename();
  EXPECT_EQ(files_.files(), (std::map<std::string, std::string>{
                                {"well.asc", "data"},
                                {"Carvelin.asc.attributes.csv", "rows"},
                                {"well.asc.attributes.csv", "another job's rows"}}));
  EXPECT_EQ(display_.Text(), "Rename Carvelin.Asc output file? (Y/N)Y\n"
                             "Enter New Filename.Extwell.asc\n"
                             "Carvelin.asc.attributes.csv kept its name: File already exists - Press any key\n" +
                                 std::string(22, '\n'));
  EXPECT_EQ(display_.beeps(), 1);
  EXPECT_TRUE(keys_.finished());
}

// The backup takes its files beside it along; an older backup's, when the
// job kept now has none, described a job that is gone.
TEST_F(OutputFileTest, TheBackupTakesTheFilesBesideTheJobAlong) {
  files_.PutFile("Carvelin.asc", "first job");
  files_.PutFile("Carvelin.asc.attributes.csv", "first rows");
  files_.PutFile("Carvelin.asc~.attributes.csv", "older rows");
  files_.PutFile("Carvelin.asc.points", "first points");
  output_.Open();
  output_.Write("second job");
  output_.Close();
  EXPECT_EQ(files_.files(), (std::map<std::string, std::string>{
                                {"Carvelin.asc", "second job"},
                                {"Carvelin.asc~", "first job"},
                                {"Carvelin.asc~.attributes.csv", "first rows"},
                                {"Carvelin.asc~.points", "first points"}}));
  output_.Open();
  output_.Close();
  EXPECT_EQ(files_.files(), (std::map<std::string, std::string>{{"Carvelin.asc", ""},
                                                                 {"Carvelin.asc~", "second job"}}));
}

TEST_F(OutputFileTest, ReplacingAnExistingFileNeedsALowercaseY) {
  files_.PutFile("Carvelin.asc", "new");
  files_.PutFile("old.asc", "old");
  keys_.Answer({"y", "old.asc", "Y", "old.asc", "y"});
  Rename();
  EXPECT_EQ(files_.files(), (std::map<std::string, std::string>{{"old.asc", "new"}}));
  EXPECT_EQ(files_.journal(),
            (std::vector<std::string>{"delete old.asc", "rename Carvelin.asc old.asc"}));
  const std::string dialogue =
      "\n"
      "FILE ALREADY EXISTS\n"
      "\n"
      "Do you want to replace old file? (Y/N)\n"
      "WARNING - OLD FILE WILL BE DELETED\n";
  EXPECT_EQ(display_.Text(), "Rename Carvelin.Asc output file? (Y/N)y\n"
                             "Enter New Filename.Extold.asc\n" +
                                 dialogue + "Y\n" + "Enter New Filename.Extold.asc\n" + dialogue +
                                 "y\n" + std::string(10, '\n'));
}

TEST_F(OutputFileTest, ADirectoryAsTheNewNameIsNamedAndAnotherAskedFor) {
  files_.PutFile("Carvelin.asc", "data");
  files_.MakeDirectory("maps");
  keys_.Answer({"y", "maps"});
  keys_.Type("k");
  keys_.Answer({"maps/well.asc"});
  Rename();
  EXPECT_EQ(files_.files(), (std::map<std::string, std::string>{{"maps/well.asc", "data"}}));
  EXPECT_EQ(display_.Text(),
            "Rename Carvelin.Asc output file? (Y/N)y\n" +
                MessageRow("Is a directory - Reenter Path/File - Press any key to resume.") +
                "\n"
                "Enter New Filename.Extmaps/well.asc\n" +
                std::string(22, '\n'));
}

// A failure while the trap holds the replace dialogue: the run goes on at
// the new-name prompt instead of ending with the operator's alignment.
TEST_F(OutputFileTest, AFailingDeletionInTheReplaceDialogueAsksForAnotherName) {
  files_.PutFile("Carvelin.asc", "new");
  files_.PutFile("old.asc", "old");
  files_.FailOn(Operation::kDelete, kPermissionDenied);
  keys_.Answer({"y", "old.asc", "y"});
  keys_.Type("k");
  keys_.Answer({"other.asc"});
  Rename();
  EXPECT_EQ(files_.files(),
            (std::map<std::string, std::string>{{"old.asc", "old"}, {"other.asc", "new"}}));
  EXPECT_EQ(display_.Text(),
            "Rename Carvelin.Asc output file? (Y/N)y\n" +
                MessageRow("Permission denied - Reenter Path/File - Press any key to resume.") +
                "\n"
                "Enter New Filename.Extother.asc\n"
                "FILE ALREADY EXISTS\n"
                "\n"
                "Do you want to replace old file? (Y/N)\n"
                "WARNING - OLD FILE WILL BE DELETED\n"
                "y\n" +
                std::string(17, '\n'));
  EXPECT_TRUE(keys_.finished());
}

TEST_F(OutputFileTest, RenamingTheOutputToItsOwnNameKeepsIt) {
  files_.PutFile("Carvelin.asc", "data");
  keys_.Answer({"y", "Carvelin.asc"});
  Rename();
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "data");
  EXPECT_TRUE(files_.journal().empty());
}

TEST_F(OutputFileTest, AnEmptyNewNameLeavesTheRenaming) {
  files_.PutFile("Carvelin.asc", "data");
  keys_.Answer({"y", ""});
  Rename();
  EXPECT_EQ(files_.Contents("Carvelin.asc"), "data");
}

struct RenameFailureCase {
  const char* new_name;
  int row;
  std::string message;
};

TEST_F(OutputFileTest, RenameFailuresAskForAnotherName) {
  files_.AddOtherDisk("/mnt/b/");
  const RenameFailureCase cases[] = {
      {"nowhere/x.asc", 2, MessageRow("Path not found - Reenter Path/File - Press any key to resume.")},
      {"/mnt/b/x.asc", 1, "You cannot rename a file across disks.  TRY AGAIN"},
  };
  for (const auto& c : cases) {
    files_.PutFile("Carvelin.asc", "data");
    keys_.Answer({"y", c.new_name});
    keys_.Type("k");
    keys_.Answer({"done.asc"});
    Rename();
    EXPECT_EQ(Row(c.row), c.message);
    EXPECT_EQ(files_.Contents("done.asc"), "data");
    EXPECT_TRUE(keys_.finished());
    files_.Delete("done.asc");
  }
  EXPECT_EQ(Row(2), "Press any key to continue");
  EXPECT_EQ(Row(3), "Enter New Filename.Extdone.asc");
}

TEST_F(OutputFileTest, AMissingOutputFileAsksForAnotherNameUntilTheOperatorGivesUp) {
  keys_.Answer({"y", "a.asc"});
  keys_.Type("k");
  keys_.Answer({""});
  Rename();
  EXPECT_EQ(Row(2), MessageRow("File not found - Reenter filename - Press any key to resume."));
  EXPECT_EQ(Row(3), "Enter New Filename.Ext");
  EXPECT_TRUE(keys_.finished());
}

TEST_F(OutputFileTest, ADriveNotReadyRetriesTheSameRenaming) {
  files_.PutFile("Carvelin.asc", "data");
  files_.FailOn(Operation::kRename, kDiskNotReady);
  keys_.Answer({"y", "b.asc"});
  keys_.Type("k");
  Rename();
  EXPECT_EQ(files_.Contents("b.asc"), "data");
  EXPECT_EQ(Row(2), MessageRow("Disk not ready - Check drive door - Press any key to resume."));
}

}  // namespace
}  // namespace carvelin
