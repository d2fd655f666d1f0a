/*
 * Turns replay script text into a list of typed steps, all before a step can run. The text is
 * walked line by line; each line is split at blanks, its first word picks a branch, and that
 * branch checks the word count and values before filling the matching fields of one Step. The
 * small helpers check a whole word, so trailing characters such as the "x" in "12x" are refused.
 * The first bad line ends the walk with its number in the message.
 */
#include "tools/replay/script.h"

#include <cmath>
#include <charconv>
#include <sstream>

#include "platform/display.h"
#include "platform/script/scripted_keyboard.h"

namespace kesp::replay {

namespace {

// Splitting at whitespace also drops a carriage return before the newline, and runs of blanks
// yield no empty words, so callers may read the first character of a word.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> words;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

bool ParseInt(const std::string& s, int& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  // The end check refuses "12x", which from_chars alone would accept as 12; an empty or
  // overflowing word fails through ec.
  return ec == std::errc() && end == s.data() + s.size();
}

bool ParseSeconds(const std::string& s, double& out) {
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    // stod also reads "inf" and "nan", hence the finite check; the upper bound is one day.
    return used == s.size() && std::isfinite(out) && out >= 0 && out <= 86400;
  } catch (...) {
    // stod throws when a word has no number or is out of range, and both become a plain refusal.
    return false;
  }
}

// A shot's name becomes a file name in the output folder: no folders, no
// leading dot.
bool GoodShotName(const std::string& name) {
  if (name.empty() || name[0] == '.') return false;
  for (char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// Being unsigned, the parse refuses a minus sign, so "-1" fails instead of wrapping to a huge
// count.
bool ParseCount(const std::string& s, uint32_t& out) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// MM:SS:FF (seconds below 60, frames below 75) or a plain frame count.
bool ParseFrame(const std::string& s, uint32_t& out) {
  if (s.find(':') == std::string::npos) return ParseCount(s, out);
  uint32_t m = 0, sec = 0, f = 0;
  const size_t a = s.find(':'), b = s.find(':', a + 1);
  // A third colon stays in the last part and makes its parse fail, as an empty part does.
  if (b == std::string::npos || !ParseCount(s.substr(0, a), m) ||
      !ParseCount(s.substr(a + 1, b - a - 1), sec) || !ParseCount(s.substr(b + 1), f) || sec >= 60 ||
      f >= 75 || m > 99) {
    return false;
  }
  // 75 frames a second make 4500 a minute: 01:02:03 gives 4500 + 150 + 3 = 4653. The largest
  // accepted time, 99:59:74, gives 449999.
  out = m * 4500 + sec * 75 + f;
  return true;
}

}  // namespace

// After a failure `steps` still holds the steps before the bad line, so callers must go by the
// return value.
bool ParseScript(std::string_view script, std::vector<Step>& steps, std::string& error) {
  steps.clear();
  int number = 0;
  size_t start = 0;
  // With "<=", the empty rest after a final newline gets one more pass, and an empty script gets
  // one too; both are skipped as blank.
  while (start <= script.size()) {
    size_t end = script.find('\n', start);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(start, end - start);
    start = end + 1;
    // Counted before the blank and comment check, so messages match the line numbers an editor
    // shows.
    ++number;
    // A comment is a whole line whose first character past the blanks is
    // "#"; elsewhere "#" is an ordinary character, the key of track 13.
    const std::vector<std::string> w = Words(line);
    if (w.empty() || w[0][0] == '#') {
      if (end == script.size()) break;
      continue;
    }
    const auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    Step step;
    step.line = number;
    const std::string& verb = w[0];
    const size_t args = w.size() - 1;
    if (verb == "wait") {
      if (args != 1 || !ParseSeconds(w[1], step.seconds)) {
        return fail("wait takes a number of seconds (0 to 86400)");
      }
      step.kind = Step::Kind::kWait;
    } else if (verb == "key") {
      if (args != 1) return fail("key takes one key: a character or a name (space, tab, Esc, ...)");
      // Words are split at blanks, so the blank key can't be written as itself and needs its name,
      // space.
      step.key = KeyFromName(w[1]);
      if (step.key.empty()) return fail("no such key: " + w[1]);
      step.kind = Step::Kind::kKey;
    } else if (verb == "move" || verb == "click") {
      if (args != 2 || !ParseInt(w[1], step.x) || !ParseInt(w[2], step.y) || step.x < 0 ||
          step.x >= kScreenWidth || step.y < 0 || step.y >= kScreenHeight) {
        return fail(verb + " takes a panel pixel X Y (0-639, 0-479)");
      }
      step.kind = verb == "move" ? Step::Kind::kMove : Step::Kind::kClick;
    } else if (verb == "eject" || verb == "close") {
      if (args != 0) return fail(verb + " takes nothing");
      step.kind = verb == "eject" ? Step::Kind::kEject : Step::Kind::kClose;
    } else if (verb == "insert") {
      if (args != 1) return fail("insert takes one disc (demo, tracks:S,S,..., IMAGE.cue)");
      // The disc name is stored unchecked; a disc that can't be made shows up when the replay
      // runs.
      step.text = w[1];
      step.kind = Step::Kind::kInsert;
    } else if (verb == "shot") {
      if (args != 1 || !GoodShotName(w[1])) {
        return fail("shot takes one name of letters, digits, '-', '_' and '.'");
      }
      step.text = w[1];
      step.kind = Step::Kind::kShot;
    } else if (verb == "drive") {
      // The word after "drive" counts in `args`, so play needs 3 and stop needs 1. A bare "drive"
      // leaves `what` empty and ends in the last refusal.
      const std::string what = args >= 1 ? w[1] : "";
      if (what == "play") {
        if (args != 3 || !ParseFrame(w[2], step.start) || !ParseCount(w[3], step.frames)) {
          return fail("drive play takes a start (MM:SS:FF or a frame) and a number of frames");
        }
        step.kind = Step::Kind::kDrivePlay;
      } else if (what == "fail") {
        if (args != 2 || !ParseCount(w[2], step.frames)) return fail("drive fail takes a number of calls");
        step.kind = Step::Kind::kDriveFail;
      } else if (what == "stop" || what == "pause" || what == "resume" || what == "ok") {
        if (args != 1) return fail("drive " + what + " takes nothing");
        step.kind = what == "stop"    ? Step::Kind::kDriveStop
                    : what == "pause" ? Step::Kind::kDrivePause
                    : what == "ok"    ? Step::Kind::kDriveOk
                                      : Step::Kind::kDriveResume;
      } else {
        return fail("drive takes play, stop, pause, resume, fail or ok");
      }
    } else if (verb == "service") {
      if (args != 2 || w[1] != "restart") {
        return fail("service restart takes one disc (demo, tracks:S,S,..., IMAGE.cue)");
      }
      step.text = w[2];
      step.kind = Step::Kind::kServiceRestart;
    } else {
      return fail("unknown step \"" + verb + "\"");
    }
    steps.push_back(std::move(step));
    if (end == script.size()) break;
  }
  return true;
}

}  // namespace kesp::replay
