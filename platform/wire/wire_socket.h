// Blocking-with-deadline exchange of frames over a connected Unix stream
// socket, shared by the player's socket client and the mscdex verbs; and the
// passing of descriptors along with a frame's bytes (SCM_RIGHTS), which the
// service's server uses as well.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/wire/wire.h"

namespace kesp::wire {

using Deadline = std::chrono::steady_clock::time_point;

// Connects to the service at `path` within `timeout`. The service must run as
// this same user (checked with SO_PEERCRED), so the player never talks to an
// impostor listening in its place. Returns a non-blocking, close-on-exec
// descriptor, or -1 with the reason in `error`; `refused` is set when nothing
// listens there (no socket file, or a stale one).
[[nodiscard]] int ConnectToService(const std::string& path, std::chrono::milliseconds timeout,
                     std::string& error, bool* refused = nullptr);

// Writes all of `bytes` before `deadline`. False on an error, a closed peer or
// the deadline; the connection is then of no further use.
[[nodiscard]] bool WriteAll(int fd, std::span<const uint8_t> bytes, Deadline deadline);

// How a read waits for its answer: in poll() until the deadline, or in the
// read itself on a blocking socket whose receive timeout bounds the wait (one
// system call less a call, for the panel's many small requests).
enum class AnswerWait { kPoll, kInReceive };

// Reads the one frame that answers the frame in flight, before `deadline`
// (bytes after it are an error). False on an error, a closed peer,
// a malformed or oversize header, or the deadline, with the reason in `error`.
[[nodiscard]] bool ReadFrame(int fd, Frame& out, Deadline deadline, std::string& error,
               AnswerWait wait = AnswerWait::kPoll);

// Sends one frame and reads the frame that answers it. `descriptors` go
// along with the frame's first bytes (SCM_RIGHTS); the caller keeps its own
// copies.
[[nodiscard]] bool Exchange(int fd, FrameType type, std::span<const uint8_t> payload, Frame& answer,
              std::chrono::milliseconds timeout, std::string& error,
              AnswerWait wait = AnswerWait::kPoll, std::span<const int> descriptors = {});

// What `error` says when the service closed the connection before any of
// its answer came: the call was not read (the service never closes a
// connection with a call in flight), so it may be made again on a new one.
constexpr const char* kClosedUnanswered = "the service closed the connection";

// Makes `fd` blocking, with `timeout` as its send and receive timeouts, for
// AnswerWait::kInReceive. False when the socket refuses.
bool WaitInReceive(int fd, std::chrono::milliseconds timeout);

// Sends the first bytes of `bytes` with `descriptors` attached (SCM_RIGHTS;
// the caller keeps its own copies), waiting for room until `deadline` (a
// deadline already past does not wait). Returns how many bytes went, or -1
// with errno set.
ssize_t SendWithDescriptors(int fd, std::span<const uint8_t> bytes, std::span<const int> descriptors,
                            Deadline deadline);

// The most descriptors ReceiveWithDescriptors takes in one call.
constexpr size_t kMaxReceivedDescriptors = 8;

// One recvmsg (with `flags`) of at most `into.size()` bytes and of the
// descriptors passed with them, close-on-exec, appended to `descriptors`
// (the caller's to close). At most `maxDescriptors` (up to
// kMaxReceivedDescriptors) are taken; the kernel closes any more, and
// `truncated` says so. Returns what recvmsg returned, errno set on -1.
ssize_t ReceiveWithDescriptors(int fd, std::span<uint8_t> into, int flags, size_t maxDescriptors,
                               std::vector<int>& descriptors, bool& truncated);

}  // namespace kesp::wire
