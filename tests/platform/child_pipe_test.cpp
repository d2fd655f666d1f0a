// A child that answers through a pipe: its whole answer, its exit status,
// a child that never answers, and descriptors that close with their owner.
#include "platform/child_pipe.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace kesp {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(ChildPipe, ReadsTheWholeAnswerAndTheExitStatus) {
  // More than a pipe buffer holds, so the parent must read while the child writes.
  const std::string answer(200000, 'k');
  Result<ChildPipe> child = ChildPipe::Start([&](int out) {
    size_t done = 0;
    while (done < answer.size()) {
      const ssize_t n = write(out, answer.data() + done, answer.size() - done);
      if (n <= 0) return 1;
      done += static_cast<size_t>(n);
    }
    return 7;
  });
  ASSERT_TRUE(child.ok()) << child.error();
  const ChildPipe::Output got = child->ReadAll();
  EXPECT_FALSE(got.late);
  EXPECT_EQ(got.bytes, answer);
  const int status = child->Wait();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(ChildPipe, AChildThatNeverAnswersIsLateAndCanBeKilled) {
  Result<ChildPipe> child = ChildPipe::Start([](int out) {
    if (write(out, "half", 4) != 4) return 1;
    for (;;) pause();
    return 0;
  });
  ASSERT_TRUE(child.ok()) << child.error();
  const ChildPipe::Output got =
      child->ReadAll(std::chrono::steady_clock::now() + std::chrono::milliseconds(300));
  EXPECT_TRUE(got.late);
  EXPECT_EQ(got.bytes, "half") << "what came before the deadline is kept";
  child->Kill();
  const int status = child->Wait();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(ChildPipe, AnAbandonedChildIsEndedAndWaitedFor) {
  pid_t pid = -1;
  {
    Result<ChildPipe> child = ChildPipe::Start([](int) {
      for (;;) pause();
      return 0;
    });
    ASSERT_TRUE(child.ok()) << child.error();
    pid = child->Pid();
  }
  // Gone and waited for: no such child any more.
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(UniqueFd, ClosesWhatItOwnsAndHandsOwnershipOn) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int read = ends[0], write = ends[1];
  {
    UniqueFd a(read);
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), read);
    UniqueFd c(write);
    const int given = c.release();
    EXPECT_EQ(given, write);
    EXPECT_FALSE(c);
  }
  EXPECT_FALSE(IsOpen(read)) << "closed by its last owner";
  EXPECT_TRUE(IsOpen(write)) << "released, so not closed";
  close(write);
}

}  // namespace
}  // namespace kesp
