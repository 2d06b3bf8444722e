// "ListaEntrega" starting the sibling program: one untouched argument, no shell, nothing when
// the program is missing, and no zombie left behind.
#include "app/launcher.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "app/md.h"
#include "app_test_support.h"
#include "wire/params.h"

namespace quitandeiro {
namespace {

using testing::TRecorder;

class ListaEntregaTest : public ::testing::Test {
 protected:
  void UseProgram(const std::string& path) {
    auto settings = std::make_shared<TAppSettings>();
    settings->sibling_program = path;
    SetAppConfiguration(std::move(settings));
  }
  void TearDown() override { SetAppConfiguration(nullptr); }

  // Runs the handler the way the event catalogue does, on a fresh module.
  static void Call(const std::string& entrada) {
    TMD md;
    TWsParams params;
    params.CreateParam("Entrada").SetAsString(entrada);
    std::string result = "untouched";
    md.WsServerEvents1EventsListaEntregaReplyEvent(params, result);
    EXPECT_EQ(result, "untouched");
    const TJSONParam* back = params.GetRecName("Entrada");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->AsString(), entrada);
    EXPECT_EQ(back->ObjectDirection(), odINOUT);
  }

  TRecorder recorder_;
};

TEST_F(ListaEntregaTest, EntradaArrivesAsOneUntouchedArgument) {
  UseProgram(recorder_.program());
  const std::vector<std::string> values = {
      "123", "a b \"c\" $(x); rm -rf /", "'x' `id` \\ * ? [a] | & > /tmp/x < /dev/null",
      "-rf", "linha 1\nlinha 2\ttab",    "Fazendo conexão ✓",
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    Call(values[i]);
    ASSERT_TRUE(recorder_.WaitForCalls(i + 1)) << values[i];
  }
  std::multiset<std::string> seen;
  for (const TRecorder::TCall& call : recorder_.Calls()) {
    ASSERT_EQ(call.arguments.size(), 1u);
    seen.insert(call.arguments[0]);
  }
  EXPECT_EQ(seen, std::multiset<std::string>(values.begin(), values.end()));
}

TEST_F(ListaEntregaTest, EmptyEntradaStartsTheProgramWithoutArguments) {
  UseProgram(recorder_.program());
  Call("");
  ASSERT_TRUE(recorder_.WaitForCalls(1));
  EXPECT_TRUE(recorder_.Calls()[0].arguments.empty());
}

TEST_F(ListaEntregaTest, NothingStartsWithoutARunnableProgramFile) {
  testing::TTempFolder folder;
  const std::string not_executable = folder / "RoteiroDiario";
  testing::WriteFile(not_executable, "#!/bin/sh\ntouch \"$0.ran\"\n");
  ::chmod(not_executable.c_str(), 0644);
  const std::string a_folder = folder / "pasta";
  std::filesystem::create_directory(a_folder);

  const std::map<pid_t, char> before = testing::ChildProcesses();
  for (const std::string& program : {folder / "missing", not_executable, a_folder, std::string()}) {
    UseProgram(program);
    Call("123");
  }
  // No child that was not there before (earlier tests' recorders may still be ending).
  for (const auto& [pid, state] : testing::ChildProcesses())
    EXPECT_EQ(before.count(pid), 1u) << pid;
  EXPECT_FALSE(std::filesystem::exists(not_executable + ".ran"));
  EXPECT_TRUE(recorder_.Calls().empty());
}

TEST_F(ListaEntregaTest, ChildrenAreReapedAlsoWhenStartedInParallel) {
  UseProgram(recorder_.program());
  constexpr int kCalls = 12;
  std::vector<std::thread> threads;
  for (int i = 0; i < kCalls; ++i) threads.emplace_back([i] { Call(std::to_string(i)); });
  for (std::thread& t : threads) t.join();
  ASSERT_TRUE(recorder_.WaitForCalls(kCalls));

  std::set<std::string> seen;
  std::vector<pid_t> pids;
  for (const TRecorder::TCall& call : recorder_.Calls()) {
    ASSERT_EQ(call.arguments.size(), 1u);
    seen.insert(call.arguments[0]);
    pids.push_back(call.pid);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kCalls));
  // Once the recorders have finished, none may stay a zombie or linger as our child.
  EXPECT_TRUE(testing::Reaped(pids));
  for (const auto& [pid, state] : testing::ChildProcesses()) EXPECT_NE(state, 'Z') << pid;
}

TEST(StartDetachedTest, ChildRunsOnItsOwnWithoutOurSocketsAndSecrets) {
  // A program that runs for a while: starting it returns at once, and it is reaped once it is
  // stopped.
  testing::TTempFolder folder;
  const std::string program = folder / "slow";
  testing::WriteFile(program, "#!/bin/sh\nenv > \"$0.env\"\necho $$ > \"$0.pid\"\nexec sleep 30\n");
  ::chmod(program.c_str(), 0700);
  // A listening socket and a file, neither of them close-on-exec.
  testing::TPortHolder listener;
  const std::string marker = folder / "marker";
  const int marker_fd = ::open(marker.c_str(), O_CREAT | O_WRONLY, 0600);
  ::setenv("QUITANDEIRO_BASIC_PASSWORD", "segredo-do-servico", 1);
  ::setenv("ROTEIRO_VISIVEL", "sim", 1);
  const bool started = StartDetached(program, {});
  ::unsetenv("QUITANDEIRO_BASIC_PASSWORD");
  ::unsetenv("ROTEIRO_VISIVEL");
  ASSERT_TRUE(started);
  ASSERT_TRUE(testing::Eventually([&] { return !testing::ReadFile(program + ".pid").empty(); },
                                  std::chrono::seconds(10)));
  const pid_t pid = std::stoi(testing::ReadFile(program + ".pid"));
  EXPECT_EQ(testing::ChildProcesses().count(pid), 1u);
  // In a session of its own, reading /dev/null, and holding none of our descriptors (sleep
  // itself may open a file or two while it starts).
  EXPECT_EQ(::getsid(pid), pid);
  const std::string proc = "/proc/" + std::to_string(pid);
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/0"), "/dev/null");
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(proc + "/fd", ec)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
    EXPECT_EQ(target.rfind("socket:", 0), std::string::npos) << entry.path();
    EXPECT_NE(target, marker) << entry.path();
  }
  const std::string env = testing::ReadFile(program + ".env");
  EXPECT_EQ(env.find("QUITANDEIRO_"), std::string::npos);
  EXPECT_NE(env.find("ROTEIRO_VISIVEL=sim"), std::string::npos);
  ::kill(pid, SIGKILL);
  ::close(marker_fd);
  EXPECT_TRUE(testing::Reaped({pid}));

  EXPECT_FALSE(StartDetached(folder / "missing", {"x"}));
}

}  // namespace
}  // namespace quitandeiro
