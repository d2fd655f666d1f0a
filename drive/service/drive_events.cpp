#include "drive/service/drive_events.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace kesp::drive {

namespace {

// The kernel reports a CD drive's medium changes only while it polls the
// drive for them, which udev's rules switch on (events_dfl_poll_msecs, or
// the drive's own events_poll_msecs).
bool KernelPollsMedia() {
  std::ifstream in("/sys/module/block/parameters/events_dfl_poll_msecs");
  long msecs = 0;
  return static_cast<bool>(in >> msecs) && msecs > 0;
}

}  // namespace

struct DriveEvents::Udev {
  udev* context = nullptr;
  udev_monitor* monitor = nullptr;
  ~Udev() {
    if (monitor != nullptr) udev_monitor_unref(monitor);
    if (context != nullptr) udev_unref(context);
  }
};

DriveEvents::DriveEvents(std::shared_ptr<DriveWatch> watch, bool eventsOnly) : watch_(std::move(watch)) {
  quitFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  auto u = std::make_unique<Udev>();
  u->context = udev_new();
  bool daemon = false;
  if (u->context != nullptr) {
    // Events come from the udev daemon once it has run the rules over them;
    // without a daemon they come from the kernel itself (plug and unplug).
    udev_queue* queue = udev_queue_new(u->context);
    daemon = queue != nullptr && udev_queue_get_udev_is_active(queue) == 1;
    if (queue != nullptr) udev_queue_unref(queue);
    u->monitor = udev_monitor_new_from_netlink(u->context, daemon ? "udev" : "kernel");
    if (u->monitor != nullptr &&
        (udev_monitor_filter_add_match_subsystem_devtype(u->monitor, "block", "disk") < 0 ||
         udev_monitor_enable_receiving(u->monitor) < 0)) {
      udev_monitor_unref(u->monitor);
      u->monitor = nullptr;
    }
  }
  polls_ = !eventsOnly && !(u->monitor != nullptr && daemon && KernelPollsMedia());
  udev_ = std::move(u);
  thread_ = std::thread([this] { Run(); });
}

DriveEvents::~DriveEvents() {
  if (quitFd_ >= 0) {
    const uint64_t one = 1;
    if (write(quitFd_, &one, sizeof(one)) < 0) {
      // An eventfd write fails only when its counter is full, which means
      // the thread has been told already.
    }
  }
  if (thread_.joinable()) thread_.join();
  if (quitFd_ >= 0) close(quitFd_);
}

void DriveEvents::Run() {
  bool soon = watch_->Check();
  const int monitorFd = udev_->monitor != nullptr ? udev_monitor_get_fd(udev_->monitor) : -1;
  for (;;) {
    pollfd fds[2] = {{quitFd_, POLLIN, 0}, {monitorFd, POLLIN, 0}};
    // A drive that is spinning up is asked again within a second, whatever
    // the events; otherwise only the poll, where there is one, wakes.
    const int timeout = soon ? 1000 : polls_ ? kPollSeconds * 1000 : -1;
    const int ready = poll(fds, monitorFd >= 0 ? 2 : 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    if (fds[0].revents != 0) return;
    if (monitorFd >= 0 && (fds[1].revents & POLLIN) != 0) {
      // Only CD drives concern the watch: the sr driver's disks.
      bool cdrom = false;
      while (udev_device* device = udev_monitor_receive_device(udev_->monitor)) {
        const char* name = udev_device_get_sysname(device);
        const char* isCd = udev_device_get_property_value(device, "ID_CDROM");
        if ((name != nullptr && std::string(name).rfind("sr", 0) == 0) || (isCd != nullptr && isCd[0] == '1'))
          cdrom = true;
        udev_device_unref(device);
      }
      if (!cdrom) continue;
    }
    soon = watch_->Check();
  }
}

}  // namespace kesp::drive
