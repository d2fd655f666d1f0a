// kesp-draw: runs a file of drawing operations on a fresh surface (the state
// after SetMode(12)) and writes the result, for looking at artwork and for tests.
//
//   kesp-draw OPS [-o OUT.png] [--pgm OUT.pgm]
//
// OPS is a file, or "-" for standard input: one operation a line, "#" starts
// a comment line. At least one output is named. The PNG (indexed, 4 bits a
// pixel) shows the surface through the palette; the PGM (P5, 640×480, maxval
// 15) holds each pixel's colour number. An operation that
// fails draws nothing and is reported with its line number; the rest still
// runs, and the exit status is 1.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "mouse/mouse.h"
#include "panel/clock_face.h"
#include "panel/draw_string.h"
#include "panel/numeral.h"
#include "panel/surface.h"
#include "platform/frame.h"
#include "platform/script/png_write.h"
#include "platform/script/scripted_clock.h"
#include "platform/script/scripted_speaker.h"

namespace {

using namespace kesp;

constexpr const char* kUsage =
    "usage: kesp-draw OPS [-o OUT.png] [--pgm OUT.pgm]\n"
    "       kesp-draw --version\n"
    "  Writes the surface as an indexed PNG (-o) and/or as a PGM of the colour\n"
    "  numbers 0-15 (--pgm); at least one of the two is needed.\n"
    "  OPS: a file of operations, one a line (\"-\" for standard input):\n"
    "    palette C VALUE            (VALUE = blue*65536 + green*256 + red)\n"
    "    line P1 P2 C [STYLE]       (STYLE decimal or 0xHHHH; default -1, solid)\n"
    "    box P1 P2 C\n"
    "    fill P1 P2 C\n"
    "    flood P PAINT BORDER\n"
    "    view X1 Y1 X2 Y2 FILL|- BORDER|-\n"
    "    unview\n"
    "    arc P R C [START END [ASPECT]]   (START, END may each be - for absent)\n"
    "    capture P1 P2 NAME\n"
    "    put P NAME ACTION          (pset, preset, and, or, xor)\n"
    "    textcolour C\n"
    "    locate ROW COL\n"
    "    print TEXT\n"
    "    draw TEXT                  (a drawing string)\n"
    "    display on|off\n"
    "    numeral BG X Y W H VALUE LZ  (a two-digit seven-segment numeral)\n"
    "    clock HH:MM:SS[.hh]        (the clock update at that time of day)\n"
    "  A point P is X Y or step DX DY. Lines starting with # are comments.\n";

// An operation's words, taken one at a time.
class Words {
 public:
  // Splits at white space, so the number of blanks between words does not matter. Only a "#" that
  // begins a word starts a comment; inside a word it is kept.
  explicit Words(const std::string& text) {
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
      if (w[0] == '#') break;  // a comment runs to the end of the line
      words_.push_back(w);
    }
  }
  bool empty() const { return next_ >= words_.size(); }
  // Empty once the words are used up, which lets a handler treat a missing word and a malformed
  // one alike.
  std::optional<std::string> Take() {
    if (empty()) return std::nullopt;
    return words_[next_++];
  }

 private:
  std::vector<std::string> words_;
  size_t next_ = 0;
};

// A failed operation: the message that is printed with its line number.
struct OpError {
  std::string message;
};

// The whole word has to be a number from low to high, both included; otherwise the result is
// empty. With allowHex a leading "0x" or "0X" selects base 16, so "0xF0F0" gives 61680. Without it
// the parse stops at the "x" and the word is refused.
std::optional<long> ParseInteger(const std::string& w, long low, long high, bool allowHex = false) {
  const char* s = w.c_str();
  char* end = nullptr;
  // strtol reports overflow through errno and leaves it alone on success, so an old error has to
  // be cleared first.
  errno = 0;
  long v;
  if (allowHex && (w.rfind("0x", 0) == 0 || w.rfind("0X", 0) == 0)) {
    v = std::strtol(s + 2, &end, 16);
    // For a bare "0x" the end pointer is s + 2, which the end == s test below would not catch.
    if (end == s + 2) return std::nullopt;
  } else {
    v = std::strtol(s, &end, 10);
  }
  if (errno != 0 || end == s || *end != '\0' || v < low || v > high) return std::nullopt;
  return v;
}

// Keeps the surface and the captured bitmaps from line to line, so that an operation builds on
// what earlier ones left. RunLine picks a handler by name. The handler takes its words in order,
// returns at the first bad one, and calls the surface function only when its own words have all
// parsed.
class Runner {
 public:
  Runner() {
    SetMode(surface_, 12);
    // The handlers capture this, so a Runner has to stay where it was built: a copied table would
    // still act on the original's surface. "print" and "draw" are absent here because RunLine
    // handles them itself.
    ops_["palette"] = [this](Words& w) { return Palette(w); };
    ops_["line"] = [this](Words& w) { return Line(w); };
    ops_["box"] = [this](Words& w) { return Box(w, false); };
    ops_["fill"] = [this](Words& w) { return Box(w, true); };
    ops_["flood"] = [this](Words& w) { return Flood(w); };
    ops_["view"] = [this](Words& w) { return View(w); };
    ops_["unview"] = [this](Words& w) { return Unview(w); };
    ops_["arc"] = [this](Words& w) { return Arc(w); };
    ops_["capture"] = [this](Words& w) { return Capture(w); };
    ops_["put"] = [this](Words& w) { return Put(w); };
    ops_["textcolour"] = [this](Words& w) { return TextColour(w); };
    ops_["locate"] = [this](Words& w) { return Locate(w); };
    ops_["display"] = [this](Words& w) { return DisplayOnOff(w); };
    ops_["numeral"] = [this](Words& w) { return Numeral(w); };
    ops_["clock"] = [this](Words& w) { return ClockAt(w); };
  }

  // Runs one line; false when it was an operation that failed.
  bool RunLine(const std::string& line, int number, const std::string& source) {
    // "\r" counts as blank here, so an empty line from a file with CR LF line ends is skipped too.
    size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') return true;
    std::string text = line;
    // getline leaves the "\r" of a CR LF line end in place, and print and draw would otherwise
    // receive it as part of their text.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // find_first_of gives npos when no blank follows the name; the minimum turns that into the end
    // of the text. For "unview" nameEnd is 6 and there is nothing left to parse.
    const size_t nameEnd = std::min(text.find_first_of(" \t", start), text.size());
    const std::string name = text.substr(start, nameEnd - start);
    // print and draw take the rest of the line, after one blank, as it stands.
    const std::string rest = nameEnd < text.size() ? text.substr(nameEnd + 1) : std::string();
    std::optional<OpError> error;
    // These two bypass Words, so blanks and "#" in their text survive: "print  A #1" passes on " A
    // #1", with one leading blank.
    if (name == "print") {
      error = Check(PrintText(surface_, rest));
    } else if (name == "draw") {
      DrawStringResult r = DrawString(surface_, rest);
      if (!r.ok()) {
        // The position counts from 0, the message from 1.
        error = OpError{std::string(DrawStringErrorText(r.error)) + " at character " + std::to_string(r.position + 1)};
      }
    } else if (auto op = ops_.find(name); op != ops_.end()) {
      Words words(text.substr(nameEnd));
      error = op->second(words);
      // A handler reads no further than the words it knows, so whatever is left is reported here
      // once for all operations. An error from the handler itself takes precedence.
      if (!error && !words.empty()) error = OpError{"unexpected \"" + *words.Take() + "\""};
    } else {
      error = OpError{"unknown operation \"" + name + "\""};
    }
    if (error) {
      std::cerr << "kesp-draw: " << source << ":" << number << ": " << name << ": " << error->message << "\n";
      return false;
    }
    return true;
  }

  const Surface& surface() const { return surface_; }

 private:
  using Result = std::optional<OpError>;

  // An empty Result means success, so the surface's own verdict becomes either nothing or the text
  // to print.
  static Result Check(DrawResult r) {
    if (r == DrawResult::Ok) return std::nullopt;
    return OpError{std::string(DrawResultText(r))};
  }
  static OpError Missing(const char* what) { return OpError{std::string("missing or bad ") + what}; }

  // The default limits are symmetric and fit an int, so the cast loses nothing; -2147483648 is
  // refused.
  std::optional<int> Int(Words& w, long low = -2147483647L, long high = 2147483647L) {
    auto word = w.Take();
    if (!word) return std::nullopt;
    auto v = ParseInteger(*word, low, high);
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
  }
  // Colours are passed on as given, so that the surface reports a bad one.
  std::optional<int> Colour(Words& w) { return Int(w); }

  // Reads "X Y" or "step DX DY", two or three words. For step the numbers are passed on as offsets
  // with the flag set; nothing is resolved here. Both are held to 1073741824 either way, which
  // fits an int.
  std::optional<Point> TakePoint(Words& w) {
    auto first = w.Take();
    if (!first) return std::nullopt;
    bool step = *first == "step";
    // With step, x stays empty until the next word has been read as DX.
    std::optional<long> x = step ? std::optional<long>() : ParseInteger(*first, -1073741824L, 1073741824L);
    if (step) {
      auto dx = w.Take();
      if (!dx) return std::nullopt;
      x = ParseInteger(*dx, -1073741824L, 1073741824L);
    }
    auto yw = w.Take();
    // A bad x is noticed only here, after the y word has been taken. That does no harm, since the
    // caller gives up on the line.
    if (!x || !yw) return std::nullopt;
    auto y = ParseInteger(*yw, -1073741824L, 1073741824L);
    if (!y) return std::nullopt;
    return Point{static_cast<int>(*x), static_cast<int>(*y), step};
  }

  // A real number, or "-" for absent when `dashAllowed`.
  std::optional<std::optional<double>> Real(Words& w, bool dashAllowed) {
    // Two levels of optional keep two cases apart: an empty outer one means a missing or bad word,
    // an empty inner one means "-". Without dashAllowed a result that is present always holds a
    // number.
    auto word = w.Take();
    if (!word) return std::nullopt;
    if (dashAllowed && *word == "-") return std::optional<double>();
    char* end = nullptr;
    double v = std::strtod(word->c_str(), &end);
    // strtod also accepts "inf" and "nan", and returns infinity on overflow, as for "1e999";
    // isfinite refuses them all.
    if (end == word->c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return std::optional<double>(v);
  }

  Result Palette(Words& w) {
    auto c = Colour(w);
    if (!c) return Missing("colour");
    auto word = w.Take();
    // The value may be decimal or hex: 0x3F0000 is 4128768, which is blue 63 with green and red 0.
    auto v = word ? ParseInteger(*word, -2147483647L, 2147483647L, true) : std::nullopt;
    if (!v) return Missing("colour value");
    return Check(SetPalette(surface_, *c, static_cast<int32_t>(*v)));
  }

  Result Line(Words& w) {
    auto p1 = TakePoint(w);
    if (!p1) return Missing("first point");
    auto p2 = TakePoint(w);
    if (!p2) return Missing("second point");
    auto c = Colour(w);
    if (!c) return Missing("colour");
    uint16_t style = kSolidStyle;
    if (auto word = w.Take()) {
      // The range covers both the signed and the unsigned spelling of a 16-bit pattern. -3856 and
      // 0xF0F0 both become 61680 after the mask, and -1 becomes 65535, all bits set.
      auto v = ParseInteger(*word, -32768, 65535, true);
      if (!v) return Missing("style");
      style = static_cast<uint16_t>(*v & 0xFFFF);
    }
    return Check(DrawLine(surface_, *p1, *p2, *c, style));
  }

  Result Box(Words& w, bool filled) {
    auto p1 = TakePoint(w);
    if (!p1) return Missing("first point");
    auto p2 = TakePoint(w);
    if (!p2) return Missing("second point");
    auto c = Colour(w);
    if (!c) return Missing("colour");
    return Check(filled ? FillBox(surface_, *p1, *p2, *c) : DrawBox(surface_, *p1, *p2, *c));
  }

  Result Flood(Words& w) {
    auto p = TakePoint(w);
    if (!p) return Missing("seed point");
    auto paint = Colour(w);
    if (!paint) return Missing("paint colour");
    auto border = Colour(w);
    if (!border) return Missing("border colour");
    return Check(FloodFill(surface_, *p, *paint, *border));
  }

  Result View(Words& w) {
    // The corners stay in the order given, X1 Y1 X2 Y2; whether they make a valid viewport is left
    // to SetViewport.
    int v[4];
    for (int& x : v) {
      auto n = Int(w);
      if (!n) return Missing("viewport corner");
      x = *n;
    }
    std::optional<int> colours[2];
    for (auto& c : colours) {
      auto word = w.Take();
      if (!word) return Missing("fill or border colour (- for none)");
      // A "-" leaves this colour empty, which SetViewport receives as none. The word itself is
      // still required, so that a fill and a border cannot be confused.
      if (*word == "-") continue;
      auto n = ParseInteger(*word, -2147483647L, 2147483647L);
      if (!n) return Missing("fill or border colour (- for none)");
      c = static_cast<int>(*n);
    }
    return Check(SetViewport(surface_, v[0], v[1], v[2], v[3], colours[0], colours[1]));
  }

  Result Unview(Words&) { return Check(ResetViewport(surface_)); }

  Result Arc(Words& w) {
    auto p = TakePoint(w);
    if (!p) return Missing("centre");
    auto r = Real(w, false);
    if (!r) return Missing("radius");
    auto c = Colour(w);
    if (!c) return Missing("colour");
    std::optional<double> start, end, aspect;
    // The angles come as a pair, and an aspect can only follow them. To give an aspect alone, both
    // angles are dashes: "arc 320 240 50 15 - - 0.5".
    if (!w.empty()) {
      auto s = Real(w, true);
      if (!s) return Missing("start angle");
      auto e = Real(w, true);
      if (!e) return Missing("end angle");
      start = *s;
      end = *e;
      if (!w.empty()) {
        auto a = Real(w, false);
        if (!a) return Missing("aspect");
        aspect = *a;
      }
    }
    // The double dereference of r is sound because Real was called without dashAllowed, so its
    // inner value is present.
    return Check(DrawArc(surface_, *p, **r, *c, start, end, aspect));
  }

  Result Capture(Words& w) {
    auto p1 = TakePoint(w);
    if (!p1) return Missing("first point");
    auto p2 = TakePoint(w);
    if (!p2) return Missing("second point");
    auto name = w.Take();
    if (!name) return Missing("name");
    // Room for the largest capture there is; trimmed to the bitmap's size after.
    std::vector<uint16_t> storage(PlanarBitmapWords(kSurfaceWidth, kSurfaceHeight));
    // On failure this returns before bitmaps_ is touched, so an earlier capture of the same name
    // stays usable.
    if (Result e = Check(CaptureBitmap(surface_, *p1, *p2, storage))) return e;
    // The first two words of a capture are its width and height, from which its true length
    // follows.
    storage.resize(PlanarBitmapWords(storage[0], storage[1]));
    // Capturing again under a name replaces the old bitmap.
    bitmaps_[*name] = std::move(storage);
    return std::nullopt;
  }

  Result Put(Words& w) {
    auto p = TakePoint(w);
    if (!p) return Missing("point");
    auto name = w.Take();
    if (!name) return Missing("name");
    auto action = w.Take();
    static const std::map<std::string, BitmapAction> kActions = {
        {"or", BitmapAction::Or}, {"and", BitmapAction::And}, {"preset", BitmapAction::Preset},
        {"pset", BitmapAction::Pset}, {"xor", BitmapAction::Xor}};
    // A missing action and an unknown one both end up at end(), so they share one message. There
    // is no default action.
    auto a = action ? kActions.find(*action) : kActions.end();
    if (a == kActions.end()) return Missing("action (pset, preset, and, or, xor)");
    auto b = bitmaps_.find(*name);
    if (b == bitmaps_.end()) return OpError{"no captured bitmap named \"" + *name + "\""};
    return Check(PutBitmap(surface_, *p, b->second, a->second));
  }

  Result TextColour(Words& w) {
    auto c = Colour(w);
    if (!c) return Missing("colour");
    return Check(SetTextColour(surface_, *c));
  }

  Result Locate(Words& w) {
    auto row = Int(w);
    if (!row) return Missing("row");
    auto col = Int(w);
    if (!col) return Missing("column");
    return Check(SetTextCursor(surface_, *row, *col));
  }

  Result DisplayOnOff(Words& w) {
    auto word = w.Take();
    if (!word || (*word != "on" && *word != "off")) return Missing("on or off");
    return Check(SetDisplayEnabled(surface_, *word == "on"));
  }

  Result Numeral(Words& w) {
    // The names follow the order of the words, so that index i serves both the value and its error
    // message: 0 is the background, 1 to 4 the place, 5 the value and 6 the leading zero.
    int v[7];
    const char* names[7] = {"background", "x", "y", "width", "height", "value", "leading zero"};
    for (int i = 0; i < 7; ++i) {
      auto n = Int(w);
      if (!n) return Missing(names[i]);
      v[i] = *n;
    }
    return Check(DrawNumeral(surface_, mouse_, v[0], NumeralPlace{v[1], v[2], v[3], v[4]}, v[5], v[6]));
  }

  // One clock update at the given time of day, with no alarm time set; its
  // tones, if the time calls for them, are not sounded.
  Result ClockAt(Words& w) {
    auto word = w.Take();
    TimeOfDay t;
    char tail = 0;
    // sscanf returns the number of fields filled: 3 for "12:34:56" and 5 for "12:34:56.07". A
    // result of 4, as for "12:34:56.", is refused below.
    int n = word ? std::sscanf(word->c_str(), "%2d:%2d:%2d%c%2d", &t.hours, &t.minutes, &t.seconds,
                               &tail, &t.hundredths)
                 : 0;
    // The count is tested first, so the ranges are looked at only when hours, minutes and seconds
    // were all read.
    if (!(n == 3 || (n == 5 && tail == '.')) || t.hours < 0 || t.hours > 23 || t.minutes < 0 ||
        t.minutes > 59 || t.seconds < 0 || t.seconds > 59 || t.hundredths < 0 || t.hundredths > 99) {
      return Missing("time of day HH:MM:SS[.hh]");
    }
    // Clock, speaker and alarm flag are made afresh for each operation, so one clock line passes
    // on to the next only what is on the surface and in mouse_.
    ScriptedClock clock(t);
    ScriptedSpeaker speaker(clock);
    Tones tones(speaker, clock);
    int16_t alarmDue = 0;
    ClockTick(surface_, mouse_, clock, tones, "", alarmDue);
    return std::nullopt;
  }

  Surface surface_;
  Mouse mouse_{nullptr};  // kesp-draw has no mouse
  std::map<std::string, std::function<Result(Words&)>> ops_;
  // Captures by name, each cut to its own size, kept until the run ends so that one can be put
  // many times.
  std::map<std::string, std::vector<uint16_t>> bitmaps_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string ops, png, pgm;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // An option without its value, as the last argument, fails this test and ends as an unexpected
    // argument below.
    if ((a == "-o" || a == "--pgm") && i + 1 < argc) {
      (a == "-o" ? png : pgm) = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::cout << kUsage;
      return 0;
    } else if (a == "--version") {
      std::cout << "kesp-draw (KESP) " << KESP_VERSION << "\n";
      return 0;
    } else if (ops.empty() && (a == "-" || a[0] != '-')) {
      ops = a;
    } else {
      std::cerr << "kesp-draw: unexpected argument \"" << a << "\"\n" << kUsage;
      return 2;
    }
  }
  // The command line is checked in full before any input is read; these errors exit with 2, apart
  // from the 1 of a failed operation.
  if (ops.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  // A run without an output would draw and then throw the drawing away.
  if (png.empty() && pgm.empty()) {
    std::cerr << "kesp-draw: nothing to write: name a PNG with -o OUT.png or a PGM with --pgm OUT.pgm\n";
    return 2;
  }

  std::ifstream file;
  std::istream* in = &std::cin;
  if (ops != "-") {
    file.open(ops);
    if (!file) {
      std::cerr << "kesp-draw: cannot read " << ops << "\n";
      return 2;
    }
    in = &file;
  }

  // The surface is 300 KB: it lives on the heap.
  auto runner = std::make_unique<Runner>();
  bool failed = false;
  std::string line;
  // Every line is counted, blank and comment lines too, so the reported number matches an
  // editor's. A failure is only remembered, and the loop goes on.
  for (int number = 1; std::getline(*in, line); ++number) {
    if (!runner->RunLine(line, number, ops == "-" ? "stdin" : ops)) failed = true;
  }

  // Refers into the runner, which therefore has to outlive both writes.
  const Surface& s = runner->surface();
  std::string error;
  if (!png.empty()) {
    // Pixels hold colour numbers, so the PNG shows the whole picture through the palette as it
    // stands at the end, even where a palette line came after the drawing.
    if (!WriteIndexedPng(png, kSurfaceWidth, kSurfaceHeight, s.pixels, ShownColours(s.palette), &error)) {
      std::cerr << "kesp-draw: " << error << "\n";
      return 2;
    }
  }
  if (!pgm.empty() && !WritePgm(pgm, kSurfaceWidth, kSurfaceHeight, s.pixels, &error)) {
    std::cerr << "kesp-draw: " << error << "\n";
    return 2;
  }
  // Reached only when the requested outputs were written, so a status of 1 still comes with a
  // picture of the operations that worked.
  return failed ? 1 : 0;
}
