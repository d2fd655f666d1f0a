#include "drive/service/drive_events.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace kesp::drive {

namespace {

// The kernel reports a CD drive's medium changes only while it polls the
// drive for them: the drive's own events_poll_msecs, or where that is -1 the
// default that udev's rules switch on (events_dfl_poll_msecs). `node` empty:
// the default alone.
long ReadNumber(const std::string& path, long otherwise) {
  std::ifstream in(path);
  long value = 0;
  return in >> value ? value : otherwise;
}

bool KernelPollsMedia(const std::string& node) {
  struct stat st {};
  if (!node.empty() && ::stat(node.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
    const long own = ReadNumber("/sys/dev/block/" + std::to_string(major(st.st_rdev)) + ":" +
                                    std::to_string(minor(st.st_rdev)) + "/events_poll_msecs",
                                -1);
    if (own >= 0) return own > 0;
  }
  return ReadNumber("/sys/module/block/parameters/events_dfl_poll_msecs", 0) > 0;
}

// True when `a` and `b` name the same device node (/dev/cdrom and /dev/sr0).
bool SameNode(const std::string& a, const std::string& b) {
  struct stat x {}, y {};
  return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_rdev == y.st_rdev && S_ISBLK(x.st_mode);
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

DriveEvents::DriveEvents(std::shared_ptr<DriveWatch> watch) : watch_(std::move(watch)) {
  quitFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  // The drive's node appearing or going: /dev/sr1 plugged in, or any sr*
  // for the first drive. devtmpfs makes the node even without udev.
  const std::string node = watch_->Drive()->NodePath();
  const size_t slash = node.rfind('/');
  const std::string folder = node.empty() ? "/dev" : slash == std::string::npos ? "." : node.substr(0, slash + 1);
  nodeName_ = node.empty() ? "" : node.substr(slash + 1);
  nodesFd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (nodesFd_ >= 0 &&
      inotify_add_watch(nodesFd_, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_CLOSE_WRITE) < 0) {
    close(nodesFd_);
    nodesFd_ = -1;
  }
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
  polls_ = !(u->monitor != nullptr && daemon && KernelPollsMedia(node));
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
  if (nodesFd_ >= 0) close(nodesFd_);
}

void DriveEvents::Run() {
  bool soon = watch_->Check();
  const int monitorFd = udev_->monitor != nullptr ? udev_monitor_get_fd(udev_->monitor) : -1;
  for (;;) {
    pollfd fds[3] = {{quitFd_, POLLIN, 0}, {monitorFd, POLLIN, 0}, {nodesFd_, POLLIN, 0}};
    // A drive that is spinning up is asked again within a second, whatever
    // the events. A drive that is there is polled where no events tell of
    // its medium; one that is not there is waited for on its node alone
    // (or polled too, where the node cannot be watched).
    const bool present = watch_->LastStatus() != MediaStatus::kNoDrive;
    const int timeout = soon ? 1000 : polls_ && (present || nodesFd_ < 0) ? kPollSeconds * 1000 : -1;
    const int ready = poll(fds, 3, timeout);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return;
    if (fds[0].revents != 0) return;
    bool look = ready == 0;
    bool ejectRequest = false;
    if ((fds[1].revents & POLLIN) != 0) {
      // Only CD drives concern the watch: the sr driver's disks.
      while (udev_device* device = udev_monitor_receive_device(udev_->monitor)) {
        const char* name = udev_device_get_sysname(device);
        const char* isCd = udev_device_get_property_value(device, "ID_CDROM");
        if ((name != nullptr && std::string(name).rfind("sr", 0) == 0) || (isCd != nullptr && isCd[0] == '1')) {
          look = true;
          // The drive's own button. The kernel opens the tray only for the
          // drive's one opener, which the service is while it holds the
          // disc, so udev's own answer to the button fails: the watch opens
          // it, once the disc has given the drive back.
          const char* devnode = udev_device_get_devnode(device);
          const char* request = udev_device_get_property_value(device, "DISK_EJECT_REQUEST");
          if (request != nullptr && request[0] == '1' && devnode != nullptr && SameNode(watch_->Drive()->Name(), devnode))
            ejectRequest = true;
        }
        udev_device_unref(device);
      }
    }
    if (ejectRequest) {
      if (!watch_->OpenTray()) {
        // A drive that refuses keeps its disc and plays on.
      }
    }
    if ((fds[2].revents & POLLIN) != 0) {
      alignas(inotify_event) char buffer[4096];
      ssize_t n;
      while ((n = read(nodesFd_, buffer, sizeof(buffer))) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          const std::string name = event->len > 0 ? event->name : "";
          if (nodeName_.empty() ? name.rfind("sr", 0) == 0 : name == nodeName_) look = true;
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    }
    if (look) soon = watch_->Check();
  }
}

}  // namespace kesp::drive
