// The navigation socket's pure judgements: which folder is private enough to hold it, and which
// processes descend from the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

#include "private_folder.hpp"
#include "process_lineage.hpp"

namespace shell::gtk {
namespace {

constexpr uid_t USER = 1000;
constexpr uid_t OTHER = 1001;
constexpr uid_t ROOT = 0;
using Kind = FolderFacts::Kind;

struct FolderCase {
  const char* name;
  FolderFacts facts;
  bool is_private;
  bool keeps_entries_in_place;
};

const FolderCase FOLDER_CASES[] = {
    {"own_0700", {Kind::folder, USER, 0700}, true, true},
    {"own_0755", {Kind::folder, USER, 0755}, true, true},
    {"own_0770", {Kind::folder, USER, 0770}, false, false},
    {"own_0777", {Kind::folder, USER, 0777}, false, false},
    {"own_0702", {Kind::folder, USER, 0702}, false, false},
    {"own_sticky_1777", {Kind::folder, USER, 01777}, false, true},
    {"others_0700", {Kind::folder, OTHER, 0700}, false, false},
    {"others_sticky_1777", {Kind::folder, OTHER, 01777}, false, false},
    {"roots_sticky_1777", {Kind::folder, ROOT, 01777}, false, true},
    {"roots_0755", {Kind::folder, ROOT, 0755}, false, true},
    {"roots_0777", {Kind::folder, ROOT, 0777}, false, false},
    {"own_link", {Kind::symbolic_link, USER, 0777}, false, false},
    {"own_file", {Kind::other, USER, 0600}, false, false},
};

class FolderJudgement : public testing::TestWithParam<FolderCase> {};

TEST_P(FolderJudgement, PrivateOnlyWhenTheUsersOwnAndWritableByNoOneElse) {
  const FolderCase& c = GetParam();
  const std::optional<std::string> problem = private_folder_problem(c.facts, USER);
  EXPECT_EQ(!problem.has_value(), c.is_private) << problem.value_or("");
  EXPECT_EQ(keeps_entries_in_place(c.facts, USER), c.keeps_entries_in_place);
}

INSTANTIATE_TEST_SUITE_P(Table, FolderJudgement, testing::ValuesIn(FOLDER_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(FolderJudgement, TheReasonSaysWhatIsWrong) {
  EXPECT_EQ(private_folder_problem({Kind::folder, USER, 0777}, USER),
            "others can write to it (mode 0777)");
  EXPECT_EQ(private_folder_problem({Kind::folder, OTHER, 0700}, USER),
            "it belongs to another user (1001)");
  EXPECT_EQ(private_folder_problem({Kind::symbolic_link, USER, 0777}, USER),
            "it is a symbolic link");
  // Root's own folder is private to root.
  EXPECT_EQ(private_folder_problem({Kind::folder, ROOT, 0700}, ROOT), std::nullopt);
}

struct StatCase {
  const char* name;
  const char* text;
  std::optional<pid_t> parent;
};

const StatCase STAT_CASES[] = {
    {"plain", "1234 (WebKitWebProcess) S 1200 1234 1234 0 -1", 1200},
    {"name_with_spaces_and_parentheses", "77 (a) S 9 (b)) R 4242 77 77 0", 4242},
    {"name_with_newline", "77 (x\n) S 9 1 1", 9},
    {"end_of_text_after_parent", "5 (bwrap) S 3", 3},
    {"no_name", "5 bwrap S 3 5 5", std::nullopt},
    {"missing_parent", "5 (bwrap) S", std::nullopt},
    {"parent_not_a_number", "5 (bwrap) S x3 5", std::nullopt},
    {"parent_with_trailing_junk", "5 (bwrap) S 3x 5", std::nullopt},
    {"negative_parent", "5 (bwrap) S -3 5", std::nullopt},
    {"empty", "", std::nullopt},
};

class StatParent : public testing::TestWithParam<StatCase> {};

TEST_P(StatParent, IsTheFieldAfterTheStateThatFollowsTheLastParenthesis) {
  EXPECT_EQ(parent_in_stat(GetParam().text), GetParam().parent);
}

INSTANTIATE_TEST_SUITE_P(Table, StatParent, testing::ValuesIn(STAT_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Descent, ThroughTheSandboxesProcessesOnlyFromTheProgram) {
  // 1 ─ 100 (program) ─ 110 (bwrap) ─ 111 (bwrap) ─ 112 (web process)
  //   └ 200 (a stranger) ─ 201
  // 300's parent cannot be read (it ended); 400 and 401 are each other's parents.
  const std::map<pid_t, pid_t> parents = {{100, 1},   {110, 100}, {111, 110}, {112, 111}, {200, 1},
                                          {201, 200}, {300, 110}, {400, 401}, {401, 400}, {1, 0}};
  const auto parent_of = [&](pid_t pid) -> std::optional<pid_t> {
    const auto found = parents.find(pid);
    return found != parents.end() ? std::optional(found->second) : std::nullopt;
  };
  EXPECT_TRUE(descends_from(112, 100, parent_of));
  EXPECT_TRUE(descends_from(110, 100, parent_of));
  EXPECT_FALSE(descends_from(100, 100, parent_of));  // the program itself
  EXPECT_FALSE(descends_from(201, 100, parent_of));
  EXPECT_FALSE(descends_from(1, 100, parent_of));
  EXPECT_FALSE(descends_from(0, 100, parent_of));  // a peer whose id the kernel cannot give
  EXPECT_FALSE(descends_from(999, 100, parent_of));
  EXPECT_FALSE(descends_from(400, 100, parent_of));
  EXPECT_TRUE(descends_from(300, 100, parent_of));
  EXPECT_FALSE(
      descends_from(300, 1, [&](pid_t pid) { return pid == 300 ? std::nullopt : parent_of(pid); }));
}

TEST(Descent, ThisProcessStartedItsChildAndNotItsParent) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  EXPECT_TRUE(started_by_this_process(child));
  EXPECT_FALSE(started_by_this_process(getppid()));
  EXPECT_FALSE(started_by_this_process(getpid()));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace shell::gtk
