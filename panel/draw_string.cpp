/*
 * Runs a drawing string: one pass over the text, a command letter at a time, turning moves into
 * lines and fills on the surface. Each command reads its own arguments, then either changes the
 * drawing state or hands a displacement to MoveBy, which scales and turns it and passes the target
 * to Finish. Absolute moves go straight to Finish. Pen, colour, scale and turn live in the
 * surface, so they carry over from one string to the next, while the B and N prefixes are cleared
 * at the start of every run.
 */
#include "panel/draw_string.h"

#include <algorithm>
#include <cmath>

namespace kesp {

namespace {

// The single-precision value of π/180, which the turn's angle is multiplied by.
constexpr double kDegreesToRadians = 0.01745329238474369;

// The pen is held within this distance of the origin whatever the moves add up to.
constexpr int64_t kPenLimit = int64_t{1} << 30;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Rounds down where plain division would cut towards zero: -181 gives -1, not 0. The remainder
// MoveBy derives from it therefore stays within 0 to 255.
int64_t FloorDiv256(int64_t v) { return v >= 0 ? v / 256 : -((-v + 255) / 256); }

int ClampPen(int64_t v) { return static_cast<int>(std::clamp(v, -kPenLimit, kPenLimit)); }

// Serves a single DrawString call: it holds references and a view of the caller's text, so it must
// not outlive them.
class Interpreter {
 public:
  Interpreter(Surface& surface, std::string_view text, const DrawStringVariables& variables)
      : s_(surface), text_(text), variables_(variables) {}

  DrawStringResult Run() {
    TurtleState& t = s_.state.turtle;
    // A B or N left at the end of an earlier string must not affect the first move of this one.
    t.pendingNoDraw = false;
    t.pendingNoMove = false;
    while (true) {
      SkipBlanks();
      if (AtEnd()) return {};
      const size_t at = pos_;
      const char cmd = Upper(text_[pos_++]);
      DrawStringError e = Command(cmd);
      // Errors raised through Fail carry the place where reading stopped; an unknown command sets
      // none and is reported at its own letter. A run that reaches the end returns position 0, so
      // the position has meaning only with an error.
      if (e != DrawStringError::None) return {e, errorAt_ ? *errorAt_ : at};
    }
  }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(text_[pos_])) ++pos_;
  }
  DrawStringError Fail(DrawStringError e) {
    errorAt_ = std::min(pos_, text_.size());
    return e;
  }

  // Signs, then up to four digits or "=" and a reference; a following ";" is
  // taken. No digits at all reads as 0.
  DrawStringError Number(int& out) {
    bool negative = false;
    while (true) {
      SkipBlanks();
      if (AtEnd()) break;
      if (text_[pos_] == '+') {
        ++pos_;
      } else if (text_[pos_] == '-') {
        // Each minus flips the sign, so "--5" reads as 5.
        negative = !negative;
        ++pos_;
      } else {
        break;
      }
    }
    int value = 0;
    if (!AtEnd() && text_[pos_] == '=') {
      // A reference is three raw bytes: they may look like blanks or digits.
      if (text_.size() - pos_ < 4) return Fail(DrawStringError::BadReference);
      const auto type = static_cast<uint8_t>(text_[pos_ + 1]);
      // The casts to uint8_t matter where char is signed: a byte of 0x80 or more would otherwise
      // widen to a negative number and spoil the other half of the address.
      const auto address = static_cast<uint16_t>(static_cast<uint8_t>(text_[pos_ + 2]) |
                                                 (static_cast<uint8_t>(text_[pos_ + 3]) << 8));
      if (type != 2 || !variables_) return Fail(DrawStringError::BadReference);
      std::optional<int16_t> v = variables_(address);
      if (!v) return Fail(DrawStringError::BadReference);
      value = *v;
      pos_ += 4;
    } else {
      int digits = 0;
      while (true) {
        // Blanks are skipped between digits as well, so "1 2" is the number 12.
        SkipBlanks();
        if (AtEnd() || !IsDigit(text_[pos_])) break;
        if (digits == 4) return Fail(DrawStringError::TooManyDigits);
        value = value * 10 + (text_[pos_] - '0');
        ++digits;
        ++pos_;
      }
    }
    SkipBlanks();
    if (!AtEnd() && text_[pos_] == ';') ++pos_;
    out = negative ? -value : value;
    return DrawStringError::None;
  }

  // The argument of U to H, C, A and S: absent when the text ends or a letter follows.
  DrawStringError OptionalNumber(std::optional<int>& out) {
    // "U" before a letter or the end has no argument and moves by 1, but "U;" does have one:
    // Number finds no digits, takes the semicolon and yields 0.
    SkipBlanks();
    if (AtEnd() || IsLetter(text_[pos_])) {
      out.reset();
      return DrawStringError::None;
    }
    int v = 0;
    DrawStringError e = Number(v);
    if (e == DrawStringError::None) out = v;
    return e;
  }

  DrawStringError RequiredNumber(int& out, int low, int high) {
    std::optional<int> n;
    if (DrawStringError e = OptionalNumber(n); e != DrawStringError::None) return e;
    if (!n) return Fail(DrawStringError::MissingArgument);
    if (*n < low || *n > high) return Fail(DrawStringError::OutOfRange);
    out = *n;
    return DrawStringError::None;
  }

  DrawStringError Pair(int& a, int& b) {
    if (DrawStringError e = Number(a); e != DrawStringError::None) return e;
    SkipBlanks();
    if (AtEnd() || text_[pos_] != ',') return Fail(DrawStringError::MissingComma);
    ++pos_;
    return Number(b);
  }

  // Replaces the earlier turn rather than adding to it. Positive angles turn counterclockwise on
  // screen, where y grows downwards: after 90 degrees, U heads left.
  void SetTurn(int degrees) {
    TurtleState& t = s_.state.turtle;
    t.turned = true;
    t.turnDegrees = degrees;
    const double radians = degrees * kDegreesToRadians;
    t.cosTurn = static_cast<float>(std::cos(radians));
    t.sinTurn = static_cast<float>(std::sin(radians));
  }

  // Draws (unless B) to the target and moves the pen there (unless N).
  void Finish(int tx, int ty, uint8_t fx, uint8_t fy) {
    TurtleState& t = s_.state.turtle;
    Pen& pen = s_.state.pen;
    // The line must be drawn before the pen is replaced, since it starts at the old position. It
    // uses whole pixels only; the fractions count just for later moves.
    if (!t.pendingNoDraw) {
      RasterLine(s_, pen.x, pen.y, tx, ty, s_.state.colour, kSolidStyle);
      ++s_.changeCount;
    }
    if (!t.pendingNoMove) pen = Pen{tx, ty, fx, fy};
    t.pendingNoDraw = false;
    t.pendingNoMove = false;
  }

  void MoveBy(int64_t x, int64_t y) {
    const TurtleState& t = s_.state.turtle;
    const Pen& pen = s_.state.pen;
    // The scale is in quarters, so 4 leaves lengths alone. With 6, a move of 5 becomes 30 / 4 = 7,
    // and the lost half is not carried into the next move.
    if (t.scale) {
      x = x * *t.scale / 4;  // cut towards zero
      y = y * *t.scale / 4;
    }
    int64_t wholeX = x, wholeY = y;
    int fracX = 0, fracY = 0;
    // Splits the turned move into whole pixels and 256ths. R1 at 45 degrees gives U = 181 and V =
    // -181, so x is 0 whole and 181 over, y is -1 whole and 75 over. From fractions of 128, x sums
    // to 309 and carries to 1 pixel with 53 left, y sums to 203, and the pen moves one right and
    // one up.
    if (t.turned) {
      const double c = t.cosTurn, s = t.sinTurn;
      const double u = static_cast<double>(x) * c + static_cast<double>(y) * s;
      const double v = static_cast<double>(y) * c - static_cast<double>(x) * s;
      // nearbyint rounds halves to the even neighbour in the default rounding mode.
      const auto U = static_cast<int64_t>(std::nearbyint(u * 256.0));
      const auto V = static_cast<int64_t>(std::nearbyint(v * 256.0));
      wholeX = FloorDiv256(U);
      wholeY = FloorDiv256(V);
      fracX = static_cast<int>(U - 256 * wholeX);
      fracY = static_cast<int>(V - 256 * wholeY);
    }
    // Both parts are at most 255, so the sum is at most 510 and one carry is enough.
    int sumX = pen.fx + fracX, sumY = pen.fy + fracY;
    if (sumX >= 256) {
      ++wholeX;
      sumX -= 256;
    }
    if (sumY >= 256) {
      ++wholeY;
      sumY -= 256;
    }
    Finish(ClampPen(pen.x + wholeX), ClampPen(pen.y + wholeY), static_cast<uint8_t>(sumX),
           static_cast<uint8_t>(sumY));
  }

  DrawStringError Command(char cmd) {
    TurtleState& t = s_.state.turtle;
    switch (cmd) {
      case 'U': case 'D': case 'L': case 'R': case 'E': case 'F': case 'G': case 'H': {
        std::optional<int> n;
        if (DrawStringError e = OptionalNumber(n); e != DrawStringError::None) return e;
        const int64_t d = n.value_or(1);
        static constexpr struct { char c; int x, y; } kDirections[] = {
            {'U', 0, -1}, {'D', 0, 1}, {'L', -1, 0}, {'R', 1, 0},
            {'E', 1, -1}, {'F', 1, 1}, {'G', -1, 1}, {'H', -1, -1},
        };
        for (const auto& dir : kDirections) {
          if (dir.c == cmd) MoveBy(d * dir.x, d * dir.y);
        }
        return DrawStringError::None;
      }
      case 'M': {
        SkipBlanks();
        // Only the sign of the first number decides, and it must be checked before Pair consumes
        // it: "M+5,3" is a displacement, "M5,-3" goes to the point (5, -3).
        const bool relative = !AtEnd() && (text_[pos_] == '+' || text_[pos_] == '-');
        int x = 0, y = 0;
        if (DrawStringError e = Pair(x, y); e != DrawStringError::None) return e;
        if (relative) {
          MoveBy(x, y);
        } else {
          // An absolute target ignores scale and turn, and puts the pen at half a pixel in both
          // directions.
          Finish(x, y, 128, 128);
        }
        return DrawStringError::None;
      }
      case 'B':
        // The prefix waits for the next move, not the next command: in "BC5U3" it survives the
        // colour change and applies to U3.
        t.pendingNoDraw = true;
        return DrawStringError::None;
      case 'N':
        t.pendingNoMove = true;
        return DrawStringError::None;
      case 'C': {
        int c = 0;
        if (DrawStringError e = RequiredNumber(c, 0, 15); e != DrawStringError::None) return e;
        s_.state.colour = c;
        return DrawStringError::None;
      }
      case 'S': {
        int n = 0;
        if (DrawStringError e = RequiredNumber(n, 1, 255); e != DrawStringError::None) return e;
        t.scale = n;
        return DrawStringError::None;
      }
      case 'A': {
        int n = 0;
        if (DrawStringError e = RequiredNumber(n, 0, 3); e != DrawStringError::None) return e;
        SetTurn(n * 90);
        return DrawStringError::None;
      }
      case 'T': {
        SkipBlanks();
        if (AtEnd() || Upper(text_[pos_]) != 'A') return Fail(DrawStringError::TWithoutA);
        ++pos_;
        SkipBlanks();
        if (AtEnd()) return Fail(DrawStringError::EndsAfterTA);
        int n = 0;
        // A letter straight after TA starts the next command, so "TAU" sets the turn to 0 and then
        // moves up by 1.
        if (!IsLetter(text_[pos_])) {
          if (DrawStringError e = Number(n); e != DrawStringError::None) return e;
        }
        if (n < -360 || n > 360) return Fail(DrawStringError::OutOfRange);
        // Negative angles become their positive equal, -90 turning into 270.
        SetTurn(n < 0 ? n + 360 : n);
        return DrawStringError::None;
      }
      case 'P': {
        int paint = 0, border = 0;
        SkipBlanks();
        // Tested here because Pair would read absent digits as 0 and then complain about the comma
        // instead.
        if (AtEnd() || IsLetter(text_[pos_])) return Fail(DrawStringError::MissingArgument);
        if (DrawStringError e = Pair(paint, border); e != DrawStringError::None) return e;
        if (paint < 0 || paint > 15 || border < 0 || border > 15) return Fail(DrawStringError::OutOfRange);
        // The fill is a drawing-string command, not a point argument: the pen
        // keeps its fraction bytes.
        const Pen pen = s_.state.pen;
        FloodFill(s_, At(pen.x, pen.y), paint, border);
        s_.state.pen = pen;
        return DrawStringError::None;
      }
      default:
        return DrawStringError::UnknownCommand;
    }
  }

  Surface& s_;
  std::string_view text_;
  const DrawStringVariables& variables_;
  size_t pos_ = 0;
  std::optional<size_t> errorAt_;
};

}  // namespace

std::string_view DrawStringErrorText(DrawStringError error) {
  switch (error) {
    case DrawStringError::None: return "ok";
    case DrawStringError::NotGraphicsMode: return "the surface is not in graphics mode";
    case DrawStringError::UnknownCommand: return "no such drawing command";
    case DrawStringError::TWithoutA: return "T not followed by A";
    case DrawStringError::MissingComma: return "missing comma between two numbers";
    case DrawStringError::MissingArgument: return "missing number";
    case DrawStringError::OutOfRange: return "number out of range";
    case DrawStringError::TooManyDigits: return "number of more than four digits";
    case DrawStringError::BadReference: return "reference to no known integer variable";
    case DrawStringError::EndsAfterTA: return "text ends after TA";
  }
  return "unknown error";
}

// Builds the form Number decodes: address 0x0102 becomes "=", 2, 0x02, 0x01. A byte may be zero,
// so the text must be passed on with its length, not as a C string.
std::string DrawStringReference(uint16_t address) {
  std::string r = "=";
  r.push_back(static_cast<char>(2));
  r.push_back(static_cast<char>(address & 0xFF));
  r.push_back(static_cast<char>(address >> 8));
  return r;
}

DrawStringResult DrawString(Surface& surface, std::string_view text, const DrawStringVariables& variables) {
  // Returns before the interpreter is made, so the pending flags and the rest of the drawing state
  // stay untouched.
  if (!surface.graphics) return {DrawStringError::NotGraphicsMode, 0};
  return Interpreter(surface, text, variables).Run();
}

}  // namespace kesp
