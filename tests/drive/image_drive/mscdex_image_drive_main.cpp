// mscdex for the tests, which have no CD drive: `--device PATH.cue` is a
// drive on that BIN/CUE image, read through libcdio's image driver as a
// real drive is read; any other PATH is a real drive, as in mscdex itself.
#include <string>
#include <vector>

#include "drive/service/mscdex.h"

int main(int argc, char** argv) {
  return kesp::drive::RunMscdex(
      std::vector<std::string>(argv + 1, argv + argc),
      [](const std::string& path, int speed) -> std::shared_ptr<kesp::drive::CdDrive> {
        const bool image = path.size() > 4 && path.compare(path.size() - 4, 4, ".cue") == 0;
        if (image) return kesp::drive::OpenCdioImageDrive(path);
        return kesp::drive::OpenCdioDrive(path, speed);
      });
}
