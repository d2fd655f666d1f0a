#!/usr/bin/python3
"""Writes panel/logo_strings.cpp: the two logo figures as drawing strings.

Usage: gen_logo.py > panel/logo_strings.cpp   (a report goes to stderr)

The figures are brush-drawn notes: the first an eighth note (one stroke: a
stem with a tilted head and a swelling flag), the second a pair of beamed
eighth notes (one stroke round the beam and both notes, begun with a move
without drawing). Each stroke is a closed outline given below as points
relative to the figure's start point. The outlines are written in the
turtle language with turns (TA, -40 to 30 degrees) and the eight direction
letters: every point is reached exactly, pixel for pixel, by the move whose
letter, turn and length land on it, following the language's own arithmetic
(single-precision cosine and sine, quarter-pixel rounding, fraction carry),
so each outline closes on the pixel it started from.

The paint seeds the panel uses lie inside the strokes: (3, 44) in the first
figure's stem; (15, -5) at the beam's left end and (35, 0) in the beam
between the stems.
The first figure takes four strings and the second six, each 37 to 66
characters long.
"""
import math
import struct
import sys

MIN_TURN, MAX_TURN = -40, 30
MIN_LEN, MAX_LEN = 37, 66
DEGREES_TO_RADIANS = 0.01745329238474369  # the single-precision value of pi/180

LETTERS = {"u": (0, -1), "d": (0, 1), "l": (-1, 0), "r": (1, 0),
           "e": (1, -1), "f": (1, 1), "g": (-1, 1), "h": (-1, -1)}


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def turn_of(degrees):
    a = degrees + 360 if degrees < 0 else degrees
    r = a * DEGREES_TO_RADIANS
    return f32(math.cos(r)), f32(math.sin(r))


TURNS = {a: turn_of(a) for a in range(MIN_TURN, MAX_TURN + 1)}


class Pen:
    def __init__(self, x, y):
        self.x, self.y, self.fx, self.fy = x, y, 128, 128

    def move(self, letter, n, turn):
        """The target and fractions of a turned move, as the interpreter
        computes them."""
        X, Y = LETTERS[letter][0] * n, LETTERS[letter][1] * n
        c, s = TURNS[turn]
        u = X * c + Y * s
        v = Y * c - X * s
        U, V = round(u * 256.0), round(v * 256.0)  # halves to even, as nearbyint
        wx, wy = U // 256, V // 256
        sx, sy = self.fx + (U - 256 * wx), self.fy + (V - 256 * wy)
        if sx >= 256:
            wx, sx = wx + 1, sx - 256
        if sy >= 256:
            wy, sy = wy + 1, sy - 256
        p = Pen(self.x + wx, self.y + wy)
        p.fx, p.fy = sx, sy
        return p


def ellipse(cx, cy, rx, ry, tilt, start, end, steps):
    """Points of a tilted ellipse from angle `start` to `end` (degrees,
    counterclockwise on the screen), both ends included."""
    pts = []
    t = math.radians(tilt)
    for i in range(steps + 1):
        a = math.radians(start + (end - start) * i / steps)
        x, y = rx * math.cos(a), -ry * math.sin(a)
        pts.append((cx + x * math.cos(t) + y * math.sin(t), cy - x * math.sin(t) + y * math.cos(t)))
    return pts


def rounded(points):
    out = []
    for x, y in points:
        p = (int(round(x)), int(round(y)))
        if not out or out[-1] != p:
            out.append(p)
    return out


# --- The figures -------------------------------------------------------------

# Note heads: ellipses of 16 by 11 pixels, tilted 25 degrees up to the right.
HEAD_RX, HEAD_RY, HEAD_TILT = 16, 11, 25


def head_point(cx, cy, a):
    return ellipse(cx, cy, HEAD_RX, HEAD_RY, HEAD_TILT, a, a, 1)[0]


def head_angle_at(cx, cy, x, upper):
    """The angle of the point on the head's upper (or lower) half whose x is
    `x`, where a stem's edge meets the head."""
    best = None
    for tenth in range(0, 3600):
        a = tenth / 10.0
        px, py = head_point(cx, cy, a)
        if (py < cy) != upper:
            continue
        if best is None or abs(px - x) < best[0]:
            best = (abs(px - x), a)
    return best[1] - 360 if best[1] > 180 else best[1]  # -180 to 180


def head_arc(cx, cy, start, end, steps):
    return ellipse(cx, cy, HEAD_RX, HEAD_RY, HEAD_TILT, start, end, steps)


def note_head_for_stem(stem_left, stem_right, cy):
    """The centre of a head that hangs on the left of a stem: its rightmost
    point lies on the stem's right edge."""
    t = math.radians(HEAD_TILT)
    half_width = math.hypot(HEAD_RX * math.cos(t), HEAD_RY * math.sin(t))
    return stem_right - half_width + 0.5, cy


def eighth_note():
    """One closed outline from (0, 0), the top left of the stem."""
    left, right = 0, 10
    cx, cy = note_head_for_stem(left, right, 104)
    pts = [(0, 0), (right, -1)]
    # The flag swells out to the right and tapers to a point.
    pts += [(14, 4), (19, 9), (25, 14), (31, 21), (36, 29), (40, 38), (42, 47),
            (41, 56), (38, 66), (32, 77)]
    # Its inner edge comes back to the stem.
    pts += [(33, 66), (34, 57), (32, 48), (28, 41), (23, 36), (17, 32), (right, 29)]
    # Down the stem's right side, round the head (right, bottom, left, top) and
    # up the stem's left side.
    start = head_angle_at(cx, cy, right, upper=True)
    end = head_angle_at(cx, cy, left, upper=True) - 360
    pts += head_arc(cx, cy, start, end, 16)
    pts += [(left, 60), (0, 0)]
    return [rounded(pts)]


def beamed_pair():
    """One closed outline round a pair of beamed eighth notes, drawn from a
    pen-up move off the figure's start point (0, 0): along the beam's top,
    down the right stem's right side and round its head, up the stem's left
    side to the beam, along the beam's underside, down the left stem's right
    side and round its head, and up the left stem's left side.

    The pair stands well clear of the lower display on its left and of the
    foot above it: its leftmost head is as far from the display's frame as
    the paint seeds allow (the seed (15, -5) still lies at the beam's left
    end), and the top of its beam runs level, 7 pixels above the start point.
    Both seeds, (15, -5) and (35, 0), lie in the one outline."""
    ll, lr = 13, 23  # left stem's edges
    rl, rr = 54, 64  # right stem's edges
    lcx, lcy = note_head_for_stem(ll, lr, 96)
    rcx, rcy = note_head_for_stem(rl, rr, 90)
    pts = [(ll, -7), (rr + 1, -7), (rr, 40)]
    # Round the right head (right, bottom, left, top) and up its stem's left
    # side to the beam's underside.
    b0 = head_angle_at(rcx, rcy, rr, upper=True)
    b1 = head_angle_at(rcx, rcy, rl, upper=True) - 360
    pts += head_arc(rcx, rcy, b0, b1, 20) + [(rl, 40), (rl, 4), (lr, 5), (lr, 50)]
    # Round the left head the same way and up its stem's left side.
    a0 = head_angle_at(lcx, lcy, lr, upper=True)
    a1 = head_angle_at(lcx, lcy, ll, upper=True) - 360
    pts += head_arc(lcx, lcy, a0, a1, 20) + [(ll, 40), (ll, -7)]
    return [rounded(pts)]


# --- Writing outlines as moves ------------------------------------------------

def token_text(turn, letter, n, pen_up):
    t = ("ta%d" % turn) if turn is not None else ""
    return t + ("b" if pen_up else "") + letter + ("%d" % n if n != 1 else "")


def best_move(pen, target, turn):
    """The cheapest move that lands exactly on `target`, or None."""
    best = None
    tx, ty = target
    dx = tx - pen.x - (pen.fx - 128) / 256.0
    dy = ty - pen.y - (pen.fy - 128) / 256.0
    for letter, (lx, ly) in LETTERS.items():
        unit = math.hypot(lx, ly)
        for a in range(MIN_TURN, MAX_TURN + 1):
            c, s = TURNS[a]
            # The direction this letter moves in under this turn.
            mx, my = lx * c + ly * s, ly * c - lx * s
            along = (dx * mx + dy * my) / unit
            if along <= 0:
                continue
            n0 = int(along / unit)
            for n in range(max(1, n0 - 1), n0 + 3):
                p = pen.move(letter, n, a)
                if (p.x, p.y) != (tx, ty):
                    continue
                cost = len(token_text(None if a == turn else a, letter, n, False))
                # Prefer landing near the pixel's centre, so the next move has room.
                off = abs(p.fx - 128) + abs(p.fy - 128)
                key = (cost, off)
                if best is None or key < best[0]:
                    best = (key, letter, n, a, p)
    return best


def reach(pen, target, turn, pen_up, tokens, depth=0):
    """Appends the moves that take the pen exactly to `target`: one move where
    one lands there, else two halves of the way."""
    m = best_move(pen, target, turn)
    if m is None:
        if depth > 3:
            raise SystemExit("no move lands on %s from %s" % (target, (pen.x, pen.y)))
        mid = ((pen.x + target[0]) // 2, (pen.y + target[1]) // 2)
        pen, turn = reach(pen, mid, turn, pen_up, tokens, depth + 1)
        return reach(pen, target, turn, pen_up, tokens, depth + 1)
    _, letter, n, a, p = m
    tokens.append(token_text(None if a == turn else a, letter, n, pen_up))
    return p, a


def encode(outlines, start, turn):
    """Tokens that draw `outlines`, each from a pen-up move to its first point
    (none when the pen stands there already, as at the first figure's start),
    and the turn after."""
    pen = Pen(*start)
    tokens = []
    for k, outline in enumerate(outlines):
        points = [(start[0] + x, start[1] + y) for x, y in outline]
        if (pen.x, pen.y) == points[0]:
            path = [(p, False) for p in points[1:]]
        else:
            path = [(points[0], True)] + [(p, False) for p in points[1:]]
        for target, pen_up in path:
            pen, turn = reach(pen, target, turn, pen_up, tokens)
        if (pen.x, pen.y) != points[0]:
            raise SystemExit("outline %d does not close" % k)
    return tokens, turn


def split(tokens, parts):
    """Cuts the tokens into `parts` strings of MIN_LEN to MAX_LEN characters,
    as even in length as they come."""
    total = sum(len(t) for t in tokens)
    goal = total / parts
    n = len(tokens)
    # best[k][i]: the least squared deviation of cutting tokens[:i] into k strings.
    inf = float("inf")
    best = [[inf] * (n + 1) for _ in range(parts + 1)]
    cut = [[0] * (n + 1) for _ in range(parts + 1)]
    best[0][0] = 0
    for k in range(1, parts + 1):
        for i in range(1, n + 1):
            length = 0
            for j in range(i - 1, -1, -1):
                length += len(tokens[j])
                if length > MAX_LEN:
                    break
                if length >= MIN_LEN and best[k - 1][j] + (length - goal) ** 2 < best[k][i]:
                    best[k][i] = best[k - 1][j] + (length - goal) ** 2
                    cut[k][i] = j
    if best[parts][n] == inf:
        raise SystemExit("%d characters do not make %d strings" % (total, parts))
    out, i = [], n
    for k in range(parts, 0, -1):
        j = cut[k][i]
        out.append("".join(tokens[j:i]))
        i = j
    return out[::-1]


def main():
    # Drawn from the green figures' start points; every move is relative, so
    # the shadow's strings come out the same 7 right and 5 down.
    first, turn = encode(eighth_note(), (57, 290), 0)
    second, _ = encode(beamed_pair(), (522, 290), turn)
    first_strings, second_strings = split(first, 4), split(second, 6)
    for s in first_strings + second_strings:
        sys.stderr.write("%2d %s\n" % (len(s), s))
    out = sys.stdout
    out.write("// Generated by tools/gen_logo.py; do not edit.\n")
    out.write("#include \"panel/logo_strings.h\"\n\nnamespace kesp {\n\n")
    out.write("// An eighth note: stem, flag and head in one outline, closed on its start.\n")
    out.write("const std::array<std::string_view, 4> kFirstFigureStrings = {\n")
    for s in first_strings:
        out.write("    \"%s\",\n" % s)
    out.write("};\n\n")
    out.write("// Two beamed eighth notes in one outline round the beam and both notes,\n")
    out.write("// begun with a move without drawing.\n")
    out.write("const std::array<std::string_view, 6> kSecondFigureStrings = {\n")
    for s in second_strings:
        out.write("    \"%s\",\n" % s)
    out.write("};\n\n}  // namespace kesp\n")


if __name__ == "__main__":
    main()
