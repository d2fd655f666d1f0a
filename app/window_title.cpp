#include "app/window_title.h"

#include "platform/printable_text.h"

namespace kesp {

std::string WindowTitle(int track, const DiscTitleTexts& trackTexts, const DiscTitleTexts& album) {
  if (track <= 0) return "KESP";
  // The texts come from sheets, CD-Text and the web: cleaned of anything a
  // window manager could take for a control.
  const std::string title = PrintableText(trackTexts.title);
  if (title.empty()) return "KESP \u2013 track " + std::to_string(track);
  std::string performer = PrintableText(trackTexts.performer);
  if (performer.empty()) performer = PrintableText(album.performer);
  std::string out = "KESP \u2013 " + std::to_string(track) + ". " + title;
  if (!performer.empty()) out += " \u2013 " + performer;
  return out;
}

}  // namespace kesp
