// Runs the navcheck binary as other tools and people do, through its arguments and pipes.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "url/url.hpp"
#include "vantrel/app_address.hpp"

namespace {

// Owns one descriptor and closes it on destruction or reset; it is move-only, and move assignment
// swaps, so the replaced descriptor is closed when the moved-from object goes away.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
    fd_ = -1;
  }

 private:
  int fd_;
};

std::pair<Fd, Fd> make_pipe() {
  std::array<int, 2> fds{};
  // O_CLOEXEC keeps the pipe ends out of the exec'd child; the copies dup2 puts on 0, 1 and 2
  // carry no close-on-exec flag, so only those survive. Without it the child would hold its own
  // input's write end and never see end of file.
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
  }
  return {Fd(fds[0]), Fd(fds[1])};
}

// exit_code stays -1 unless the child exited normally.
struct Finished {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// navcheck running as a child process with its three standard streams on pipes.
class Navcheck {
 public:
  explicit Navcheck(std::vector<std::string> args) {
    // A child that stops reading early must fail the test, not kill it.
    ::signal(SIGPIPE, SIG_IGN);
    auto [in_read, in_write] = make_pipe();
    auto [out_read, out_write] = make_pipe();
    auto [err_read, err_write] = make_pipe();
    // The binary path becomes argv[0]; argv holds pointers into args, which is still alive when
    // the child calls execv.
    args.insert(args.begin(), NAVCHECK_BINARY);
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in_read.get(), 0);
      ::dup2(out_write.get(), 1);
      ::dup2(err_write.get(), 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // The parent keeps only its three ends; the child's ends, still held by the structured
    // bindings, close when the constructor returns, so reads see end of file once the child exits.
    in_ = std::move(in_write);
    out_ = std::move(out_read);
    err_ = std::move(err_read);
  }
  Navcheck(const Navcheck&) = delete;
  Navcheck& operator=(const Navcheck&) = delete;
  // A child not reaped by finish is killed and reaped here, so no test leaves a process behind.
  ~Navcheck() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // Loops over partial writes and retries on EINTR; with SIGPIPE ignored, a closed pipe makes
  // write fail, and ASSERT_GT then records the failure and returns.
  void write(std::string_view text) {
    while (!text.empty()) {
      const ssize_t n = ::write(in_.get(), text.data(), text.size());
      if (n < 0 && errno == EINTR) {
        continue;
      }
      ASSERT_GT(n, 0) << "navcheck stopped reading its input";
      text.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // The next line of standard output, or nullopt when none comes within a few seconds.
  std::optional<std::string> read_line() {
    for (;;) {
      // Lines already read stay in pending_ for the next call or for finish, since one read can
      // bring several.
      if (const auto end = pending_.find('\n'); end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      pollfd waiting{out_.get(), POLLIN, 0};
      // A timeout, a poll error, end of file or a read error all give nullopt.
      if (::poll(&waiting, 1, 5000) <= 0 || !read_some(out_, pending_)) {
        return std::nullopt;
      }
    }
  }

  // Sends `input` (from another thread, so that a full output pipe cannot stall us), closes
  // standard input, and collects everything until the process exits.
  Finished finish(std::string input = {}) {
    // The lambda owns its copy of input, and in_ is reset on that thread only after all of it is
    // written, so the child sees end of file just after the last byte.
    std::thread writer([this, input = std::move(input)] {
      write(input);
      in_.reset();
    });
    Finished result;
    // Output already buffered by read_line counts as the start of standard output.
    result.out = std::exchange(pending_, {});
    std::array<pollfd, 2> fds{{{out_.get(), POLLIN, 0}, {err_.get(), POLLIN, 0}}};
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
      // poll ignores a negative descriptor, so a stream at end of file drops out while the other
      // is still read.
      fds[0].fd = out_open ? out_.get() : -1;
      fds[1].fd = err_open ? err_.get() : -1;
      if (::poll(fds.data(), fds.size(), 10000) <= 0) {
        ADD_FAILURE() << "navcheck did not finish";
        break;
      }
      // revents also reports POLLHUP; read then returns 0 and the stream is marked closed.
      if (out_open && fds[0].revents != 0) {
        out_open = read_some(out_, result.out);
      }
      if (err_open && fds[1].revents != 0) {
        err_open = read_some(err_, result.err);
      }
    }
    writer.join();
    int status = 0;
    ::waitpid(std::exchange(pid_, -1), &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }

 private:
  // Returns whether the stream may still give data: true after bytes or an EINTR, false on end of
  // file or another error.
  static bool read_some(const Fd& fd, std::string& into) {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n <= 0) {
      return n < 0 && errno == EINTR;
    }
    into.append(buffer.data(), static_cast<std::size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  Fd in_;
  Fd out_;
  Fd err_;
  std::string pending_;
};

// Splits on '\n'; a last line without newline still counts, a trailing newline adds no empty line,
// and an empty line inside is kept, e.g. "a\n\nb" gives "a", "", "b".
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

struct JsonCase {
  std::string_view name;
  std::string_view line;
  std::string_view answer;
};

// Rows are sent in order as one input, and answer i is compared with row i, which checks both
// content and order.
constexpr JsonCase JSON_CASES[] = {
    {"all components",
     R"({"input": "https://user:pw@Example.COM:8080/a/../b?q=1#frag", "base": null})",
     R"({"href": "https://user:pw@example.com:8080/b?q=1#frag", "origin": "https://example.com:8080", )"
     R"("protocol": "https:", "username": "user", "password": "pw", "host": "example.com:8080", )"
     R"("hostname": "example.com", "port": "8080", "pathname": "/b", "search": "?q=1", "hash": "#frag", )"
     R"("decision": "refuse+open"})"},
    {"relative with base", R"({"input": "../c?x", "base": "https://example.org/a/b?c#d"})",
     R"({"href": "https://example.org/c?x", "origin": "https://example.org", "protocol": "https:", )"
     R"("username": "", "password": "", "host": "example.org", "hostname": "example.org", )"
     R"("port": "", "pathname": "/c", "search": "?x", "hash": "", "decision": "refuse+open"})"},
    {"opaque origin", R"({"input": "data:text/plain,hi", "base": null})",
     R"({"href": "data:text/plain,hi", "origin": "null", "protocol": "data:", "username": "", )"
     R"("password": "", "host": "", "hostname": "", "port": "", "pathname": "text/plain,hi", )"
     R"("search": "", "hash": "", "decision": "refuse"})"},
    {"IPv6 and default port", R"({"input": "http://[0:0::1]:80/", "base": null})",
     R"({"href": "http://[::1]/", "origin": "http://[::1]", "protocol": "http:", "username": "", )"
     R"("password": "", "host": "[::1]", "hostname": "[::1]", "port": "", "pathname": "/", )"
     R"("search": "", "hash": "", "decision": "refuse+open"})"},
    {"escaped non-ASCII", R"({"input": "https://b\u00fccher.example/\u00e4", "base": null})",
     R"({"href": "https://xn--bcher-kva.example/%C3%A4", "origin": "https://xn--bcher-kva.example", )"
     R"("protocol": "https:", "username": "", "password": "", "host": "xn--bcher-kva.example", )"
     R"("hostname": "xn--bcher-kva.example", "port": "", "pathname": "/%C3%A4", "search": "", )"
     R"("hash": "", "decision": "refuse+open"})"},
    {"missing base counts as null", R"({"input": "sc://h/p"})",
     R"({"href": "sc://h/p", "origin": "null", "protocol": "sc:", "username": "", "password": "", )"
     R"("host": "h", "hostname": "h", "port": "", "pathname": "/p", "search": "", "hash": "", )"
     R"("decision": "refuse"})"},
    {"input fails", R"({"input": "https://exa mple.com/", "base": null})", R"({"failure": true})"},
    {"relative without base", R"({"input": "/a/b", "base": null})", R"({"failure": true})"},
    {"base fails", R"({"input": "a", "base": "not a url"})", R"({"failure": true})"},
    {"empty line", "", R"({"error": "not JSON"})"},
    {"not JSON", "https://example.com/", R"({"error": "not JSON"})"},
    {"trailing garbage", R"({"input": "https://a/"} x)", R"({"error": "not JSON"})"},
    {"invalid UTF-8", "{\"input\": \"https://a/\xff\", \"base\": null}",
     R"({"error": "not JSON"})"},
    {"array", R"(["https://a/"])", R"({"error": "not an object"})"},
    {"string", R"("https://a/")", R"({"error": "not an object"})"},
    {"no input", R"({"base": null})", R"({"error": "input is missing or not a string"})"},
    {"input not a string", R"({"input": 5, "base": null})",
     R"({"error": "input is missing or not a string"})"},
    {"base not a string", R"({"input": "a", "base": 1})",
     R"({"error": "base is neither null nor a string"})"},
};

TEST(NavcheckJson, AnswersEachLineInOrder) {
  std::string input;
  // The "empty line" row contributes a bare newline, which must be answered like any other line.
  for (const JsonCase& row : JSON_CASES) {
    input += row.line;
    input += '\n';
  }
  input.pop_back();  // the last line has no newline and must still be answered

  const Finished run = Navcheck({"--json"}).finish(input);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> answers = split_lines(run.out);
  ASSERT_EQ(answers.size(), std::size(JSON_CASES)) << run.out;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // Exact comparison, so key order and the ", " and ": " separators are checked too.
    EXPECT_EQ(answers[i], JSON_CASES[i].answer) << JSON_CASES[i].name;
  }
}

TEST(NavcheckJson, AnswersBeforeTheNextLineArrives) {
  // Each answer is read before the next line is written, which passes only if navcheck flushes
  // after every answer.
  Navcheck navcheck({"--json"});
  for (const std::string_view host : {"a.example", "b.example"}) {
    navcheck.write(R"({"input": "https://)" + std::string(host) + "\", \"base\": null}\n");
    const auto answer = navcheck.read_line();
    ASSERT_TRUE(answer.has_value()) << "no answer for " << host;
    EXPECT_TRUE(answer->starts_with(R"({"href": "https://)" + std::string(host) + "/\""))
        << *answer;
  }
  const Finished run = navcheck.finish();
  EXPECT_EQ(run.exit_code, 0);
  // Both answers were consumed by read_line, so nothing is left on standard output after end of
  // input.
  EXPECT_EQ(run.out, "");
}

TEST(NavcheckHuman, ReportsHrefAndOriginOrWhyNot) {
  // The tab in the third argument shows as \x09 in that report's first line.
  const Finished run =
      Navcheck({"HTTPS://Example.COM:443/a/../b", "data:,x", "no\tscheme"}).finish();
  EXPECT_EQ(run.exit_code, 0);
  // The unparsable URL's report has the longer label "does not parse", widening its alignment to
  // 14, so its decision line gets 7 spaces after the colon; each report aligns on its own.
  EXPECT_EQ(run.out,
            "HTTPS://Example.COM:443/a/../b\n"
            "  href:     https://example.com/b\n"
            "  origin:   https://example.com\n"
            "  decision: refuse+open (another origin: the web view stays, the system's default "
            "handler opens it)\n"
            "data:,x\n"
            "  href:     data:,x\n"
            "  origin:   null\n"
            "  decision: refuse (another origin: the web view stays, nothing opens)\n"
            "no\\x09scheme\n"
            "  does not parse: " +
                std::string(url::describe(url::ParseError::missing_scheme_non_relative_url)) +
                "\n"
                "  decision:       refuse (a target that does not parse is never let through)\n");
}

// The decision is relative to the compiled-in application address.
TEST(NavcheckJson, DecidesAgainstTheApplicationAddress) {
  // Inputs are built from the compiled-in application address rather than a fixed URL.
  const std::string app(vantrel::VANTREL_APP_URL);
  const struct {
    std::string input;
    std::string_view decision;
  } cases[] = {
      {app, "allow"},
      {app + "settings/profile?tab=2#top", "allow"},
      {"mailto:someone@example.com", "refuse+open"},
      {"tel:+4930123456", "refuse+open"},
      {"javascript:alert(1)", "refuse"},
      {"about:blank", "refuse"},
  };
  std::string input;
  for (const auto& row : cases) {
    // No "base" key is sent, which the tool treats as null.
    input += R"({"input": ")" + row.input + "\"}\n";
  }
  const Finished run = Navcheck({"--json"}).finish(input);
  const std::vector<std::string> answers = split_lines(run.out);
  ASSERT_EQ(answers.size(), std::size(cases)) << run.out;
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // The decision is the answer's last key, so checking the line's end is enough.
    EXPECT_TRUE(answers[i].ends_with(R"("decision": ")" + std::string(cases[i].decision) + "\"}"))
        << cases[i].input << " -> " << answers[i];
  }
}

TEST(NavcheckHuman, UsageWithoutArguments) {
  // With no arguments usage goes to standard error with status 2; an unknown option also fails
  // with 2 and prints nothing on standard output, while --help prints usage on standard output
  // with status 0.
  const Finished bare = Navcheck({}).finish();
  EXPECT_EQ(bare.exit_code, 2);
  EXPECT_EQ(bare.out, "");
  EXPECT_TRUE(bare.err.starts_with("usage: navcheck")) << bare.err;

  const Finished unknown = Navcheck({"--frobnicate"}).finish();
  EXPECT_EQ(unknown.exit_code, 2);
  EXPECT_EQ(unknown.out, "");

  const Finished help = Navcheck({"--help"}).finish();
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with("usage: navcheck")) << help.out;
}

}  // namespace
