// mscdex: the drive service, on the CD drives libcdio finds.
#include <string>
#include <vector>

#include "drive/service/mscdex.h"

int main(int argc, char** argv) {
  return kesp::drive::RunMscdex(std::vector<std::string>(argv + 1, argv + argc),
                                [](const std::string& path, int speed) {
                                  return std::shared_ptr<kesp::drive::CdDrive>(
                                      kesp::drive::OpenCdioDrive(path, speed));
                                });
}
