// The player's road to the mscdex drive service: each INT 2Fh call travels as
// one frame over the service's Unix socket and the answer comes back the same
// way. With no service there, the calls fail exactly as on a PC without
// MSCDEX, so the player says "please run MSCDEX.EXE first.".
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/multiplex.h"
#include "platform/disc_texts.h"
#include "platform/unique_fd.h"
#include "platform/wire/drive_page.h"

namespace kesp {

class SocketMultiplex : public Multiplex {
 public:
  using Clock = std::chrono::steady_clock;

  // After a call that timed out, the service counts as gone: calls fail at
  // once, and one call this long after the last try connects again.
  static constexpr std::chrono::milliseconds kRetryAfter{1000};
  // The longest a new connection waits for the drive-state page.
  static constexpr std::chrono::milliseconds kPageWait{200};

  // `socketPath` empty: the path of the service's rules (KESP_MSCDEX_SOCKET,
  // XDG_RUNTIME_DIR, /tmp/kesp-UID). No call waits longer than `timeout`: a
  // local service answers in microseconds, so a call that takes a second is
  // talking to a service that is stuck.
  explicit SocketMultiplex(std::string socketPath = "",
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));
  ~SocketMultiplex() override;

  SocketMultiplex(const SocketMultiplex&) = delete;
  SocketMultiplex& operator=(const SocketMultiplex&) = delete;

  // Gives all calls from now on `budget` of waiting together; once it is
  // used up, every call fails at once, as without a service. For the
  // command-line paths, which must end promptly however slowly the service
  // answers (3 s there). LiftTotalWait() removes the limit again.
  void LimitTotalWait(std::chrono::milliseconds budget);
  void LiftTotalWait();

  // True when the last call failed because the service was there but had no
  // room for this connection (wire::kBusyText) however long the call asked:
  // the player then says that the drive service is busy rather than that
  // there is none.
  bool ServiceBusy() const { return busy_; }

  // Connects on the first call and again on the first call after the service
  // went away, and takes the drive-state page the service hands out on a new
  // connection: from then on the IOCTL INPUT requests without side effects
  // (disc info, track info, Q-channel, audio status) are answered from the
  // page, as the drive stands at that moment, without a system call; all
  // other calls, and all of them while the service has no page, travel over
  // the socket. A call that cannot be answered leaves BX at 0 for AX=1500h and
  // sets carry for the others, with the memory and transfer blocks untouched.
  void Interrupt2F(MultiplexRegs& regs, std::span<uint8_t> memory,
                   std::span<uint8_t> transfer) override;

  // The texts of track N (0: the album) through the service's title verb, on
  // a connection of its own that waits at most a quarter of a second: the
  // panel asks on a change of track and must not stand still for a service
  // that is stuck. Empty fields when the service knows none or does not answer.
  DiscTitleTexts AskDiscTexts(int track) const;

 private:
  void Disconnect();
  // Asks for the drive-state page on the connection, when it is due, within
  // `left`.
  void TakePage(std::chrono::milliseconds left);
  // True when the page answered the call.
  bool AnswerFromPage(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer);
  // One try at the call within `wait`; false when it was not answered.
  [[nodiscard]] bool Call(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer,
            Clock::duration wait);
  // One exchange of the call on the connection there is (made first when
  // there is none). `closed` says the service closed it before answering.
  bool CallOnce(MultiplexRegs& regs, std::span<uint8_t> memory, std::span<uint8_t> transfer,
                Clock::time_point end, bool& closed);

  std::string path_;
  std::chrono::milliseconds timeout_;
  UniqueFd fd_;  // the connection; empty while there is none
  bool waitInReceive_ = false;  // the connection's timeouts bound a call's wait
  bool gone_ = false;          // a call timed out; calls fail at once until `retryAt_`
  bool busy_ = false;          // the last call found the service without room
  std::unique_ptr<wire::DrivePageReader> page_;  // the service's page, while it keeps one
  bool askForPage_ = true;     // false once the service has refused to hand one out
  bool pageAsked_ = false;     // the page was asked for on this connection
  Clock::time_point retryAt_;  // when a gone service is tried again
  Clock::time_point totalDeadline_ = Clock::time_point::max();  // see LimitTotalWait
};

}  // namespace kesp
