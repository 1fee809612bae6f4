#!/usr/bin/env python3
"""Writes decks whose numbers are spelled in every way the deck readers
accept, and small decks that stop them, for comparing two builds of the
programs byte for byte. The same arguments give the same bytes.

  odd_decks.py shells <out.k> <shells> <seed>   shell deck, odd spellings
  odd_decks.py columns <out.k> <shells> <seed>  shell deck in the written
                                                columns, with spellings near
                                                them (the programs' copies and
                                                column readers must tell them
                                                apart); an even seed leaves
                                                the last line without its end
  odd_decks.py respell <in.k> <out.k> <seed>    the same deck, the numbers of
                                                its "*NODE" and
                                                "*NODAL_RESULTS" lines respelled
  odd_decks.py hmascii <in> <out> <seed>        mesh node coordinates replaced
                                                by hard values for the "%e" cards,
                                                tetrahedron lines respelled
  odd_decks.py hard <folder>                    small decks that end the readers
                                                early or sit on their edges, and
                                                small meshes for tetdeck
"""
import math
import random
import sys

# Values whose fixed and exponent forms are awkward: ties at the last
# decimal, the ends of the double range, 1e15 and more, signed zero.
HARD_REALS = [
    0.0, -0.0, 1.0, -1.0, 0.5, 1.001953125, -1.001953125, 0.000000005, 0.000000015,
    0.125000005, 2.5e-9, 7.5e-9, 1e-8, 5e-9, 4.999999999e-9, 99999999.999999995,
    1e15, -1e15, 123456789012345678.0, 1e22, 1e23, 9.999999999999999e22, 1e100, -1e300,
    1.7976931348623157e308, -1.7976931348623157e308, 2.2250738585072014e-308,
    2.2250738585072011e-308, 4.9e-324, -4.9e-324, 0.1, 0.2, 0.3, 1 / 3, 2 / 3,
    9.5, 0.95, 0.995, 99.9999999950, 1e-5, 123.456, -987654.32109876,
]
# (glibc scanf takes no "nan(...)": that spelling stands among the hard decks.)
UNUSUAL_TEXTS = ["inf", "-inf", "+INF", "Infinity", "-infinity", "nan", "-nan", "NAN",
                 "1e400", "-1e400", "1e-400", "-1e-400",
                 "0x1p-1074", "0x1.fffffffffffffp+1023", "0X1P+3", "0x.8p1", "0x10",
                 "00000000000000000000000000001.5", "1" + "0" * 330, "0." + "0" * 340 + "1",
                 "1.000000000000000000000000000000000000001", ".5", "5.", "+.5e+1", "-5.E-1",
                 "1e+0000000000000000000000003", "123456789012345678901234567890"]
SEPARATORS = [" ", "  ", "\t", " \t ", "\v", "\f", "   "]
INT_TEXTS = ["0", "-0", "+0", "+7", "-7", "0007", "-0007", "2147483647", "-2147483648",
             "2147483648", "-2147483649", "4294967296", "99999999999", "-99999999999",
             "9223372036854775807", "9223372036854775808", "99999999999999999999999",
             "-99999999999999999999999"]


def random_real(r):
    kind = r.randrange(6)
    if kind == 0:
        return r.choice(HARD_REALS)
    if kind == 1:  # exact binary fractions: many ties at the eighth decimal
        return r.randrange(-10**6, 10**6) / 2 ** r.randrange(1, 40)
    if kind == 2:
        return r.uniform(-1, 1) * 10 ** r.randrange(-12, 20)
    if kind == 3:
        return struct_double(r)
    return round(r.uniform(-100, 100), r.randrange(0, 12))


def struct_double(r):
    # A double from random bits, finite.
    while True:
        bits = r.getrandbits(64)
        v = __import__("struct").unpack("<d", bits.to_bytes(8, "little"))[0]
        if math.isfinite(v):
            return v


def spell_real(r, v):
    kind = r.randrange(9)
    if kind == 0:
        return repr(v)
    if kind == 1:
        return "%.17g" % v
    if kind == 2:
        return "%e" % v
    if kind == 3:
        return "%.20E" % v
    if kind == 4:
        return v.hex()
    if kind == 5:
        return ("+" if v >= 0 and math.copysign(1, v) > 0 else "") + "%.8f" % v
    if kind == 6:
        return "%.3g" % v
    if kind == 7:
        return "%.40f" % v if abs(v) < 1e10 else "%.9e" % v
    return "%16.8f" % v


def some_real(r):
    if r.randrange(25) == 0:
        return r.choice(UNUSUAL_TEXTS)
    return spell_real(r, random_real(r))


def spell_int(r, v):
    kind = r.randrange(4)
    if kind == 0:
        return "+%d" % v if v >= 0 else "%d" % v
    if kind == 1:
        return ("-" if v < 0 else "") + "000" + str(abs(v))
    return "%d" % v


def some_int(r, v):
    if r.randrange(40) == 0:
        return r.choice(INT_TEXTS)
    return spell_int(r, v)


def line_of(r, fields, tail=True):
    # tail: sometimes letters or a number more behind the fields, which the
    # readers leave unread.
    text = r.choice(["", " ", "\t", "  "]) + "".join(
        (r.choice(SEPARATORS) if i else "") + f for i, f in enumerate(fields))
    if tail and r.randrange(10) == 0:
        text += r.choice(["abc", " x", ",", " 99", " e", "\r"])
    return text + ("\r\n" if r.randrange(20) == 0 else "\n")


def shells(path, count, seed):
    r = random.Random(seed)
    with open(path, "w", newline="") as out:
        out.write("*KEYWORD\n$ shells with numbers in odd spellings\n*NODE\n")
        for n in range(1, 101):
            out.write("%8d%16.8f%16.8f%16.8f\n" % (n, r.uniform(-9, 9), r.uniform(-9, 9), 0.0))
        out.write("*ELEMENT_SHELL_THICKNESS\n")
        for e in range(1, count + 1):
            if r.randrange(500) == 0:
                out.write("$ a comment inside the block * with a star\n")
            nodes = [r.randrange(-5, 3_000_000) for _ in range(4)]
            if r.randrange(3) == 0:
                nodes[3] = nodes[2]  # a triangle
            out.write(line_of(r, [some_int(r, e), some_int(r, r.randrange(1, 3))] +
                              [some_int(r, n) for n in nodes]))
            # Whole lines only: a line over 999 characters would be read in pieces.
            while True:
                thickness = line_of(r, [some_real(r) for _ in range(4)])
                if len(thickness) < 990:
                    break
            out.write(thickness)
        out.write("*END\n")


def column_int(r, v, first):
    # "%8d" mostly; else a spelling that reads the same number in another
    # shape. Only the first field may fill its columns: one later would run
    # into the field before it.
    kind = r.randrange(40)
    if kind == 0:
        return " %07d" % v if v >= 0 else "-%07d" % -v if first else "%8d" % v  # leading zeros
    if kind == 1:
        return "      -0" if v == 0 else "%8s" % ("+%d" % v if v >= 0 else "%d" % v)
    if kind == 2:
        return "%9d" % v
    if kind == 3:
        return "%7d" % v if first else " %7d" % v
    if kind == 4:
        return "%8d" % (10_000_000 + v % 89_999_999) if first else "%8d" % v
    if kind == 5:
        return ("%8d" % v).replace(" ", "\t", 1)
    if kind == 6:
        return "%8d" % -abs(v)
    return "%8d" % v


# Real fields near "%16.8f": other decimals, an exponent, a sign, a wider field.
NEAR_REAL_FORMATS = ["%16.7f", "%16.9f", "%16.6e", "%+16.8f", "%17.8f"]


def column_real(r, first):
    kind = r.randrange(30)
    v = r.choice([r.uniform(-1, 1), r.uniform(-1000, 1000), r.uniform(-999999, 999999),
                  round(r.uniform(-5, 5), r.randrange(0, 9)), 0.0, -0.0, -1e-9, 5e-9])
    if kind < len(NEAR_REAL_FORMATS):
        return NEAR_REAL_FORMATS[kind] % v
    if kind == 5 and v >= 0:
        return " %015.8f" % v  # leading zeros
    if kind == 6 and first:
        return "%16.8f" % (r.uniform(1e7, 9e7) * r.choice([1, -1]))  # fills its columns
    if kind == 7:
        return ("%16.8f" % v).replace(" ", "\t", 1)
    return "%16.8f" % v


def column_end(r):
    kind = r.randrange(60)
    if kind == 0:
        return "\r\n"
    if kind == 1:
        return " \n"
    if kind == 2:
        return " 77\n"
    if kind == 3:
        return "\0 $ * 9\n"  # nothing behind a NUL byte is read
    return "\n"


def columns(path, count, seed):
    r = random.Random(seed)
    lines = ["*KEYWORD\n", "$ shells in the written columns\n", "*ELEMENT_SHELL_THICKNESS\n"]
    for e in range(1, count + 1):
        kind = r.randrange(400)
        if kind == 0:
            lines.append("$ a comment in the block\n")
        elif kind == 1:  # a comment longer than a read: each piece holds a "$"
            lines.append("$" + "x" * 1100 + "$ more\n")
        elif kind == 2:  # a record in the second piece of a long comment
            lines.append("$" + " " * 998)
        nodes = [r.randrange(-5, 3_000_000) for _ in range(4)]
        if r.randrange(3) == 0:
            nodes[3] = nodes[2]  # a triangle
        ints = [e % 100_000_000, r.randrange(1, 3)] + nodes
        lines.append("".join(column_int(r, v, k == 0) for k, v in enumerate(ints)) + column_end(r))
        lines.append("".join(column_real(r, k == 0) for k in range(4)) + column_end(r))
    if seed % 2:
        lines.append("*END\n")
    else:
        lines[-1] = lines[-1].rstrip("\n")
    with open(path, "w", newline="") as out:
        out.write("".join(lines))


def respell(src, dst, seed):
    r = random.Random(seed)
    block = None
    with open(src) as fin, open(dst, "w", newline="") as out:
        for line in fin:
            if "*" in line:
                block = line.strip()
                out.write(line)
                continue
            fields = line.split()
            if block in ("*NODE", "*NODAL_RESULTS") and "$" not in line and fields:
                number = int(fields[0])
                values = [float(f) for f in fields[1:]]
                out.write(line_of(r, [spell_int(r, number)] + [spell_real(r, v) for v in values],
                                  tail=False))
            else:
                out.write(line)


def hmascii(src, dst, seed):
    r = random.Random(seed)
    with open(src) as fin, open(dst, "w") as out:
        for line in fin:
            if line.startswith("*node("):
                number = line[6:].split(",")[0]
                while True:  # whole lines only, as in shells()
                    coords = []
                    for _ in range(3):
                        if r.randrange(10) == 0:
                            coords.append(r.choice(UNUSUAL_TEXTS))
                        else:
                            coords.append(spell_real(r, random_real(r)))
                    text = "*node(%s,%s)\n" % (number, ",".join(coords))
                    if len(text) < 990:
                        break
                out.write(text)
            elif line.startswith("*tetra4(") and r.randrange(3) == 0:
                # A third of the tetrahedron lines respelled: signs, leading
                # zeros, white space in front, values beyond int, CR LF, a
                # comment behind; each separator stays one character wide.
                fields = line[8:].rstrip("\n").rstrip(")").split(",")

                def spelled(v):
                    return r.choice(["", "", "", " ", "\t", " \v"]) + some_int(r, int(v))

                text = "*tetra4(%s,%s,%s)" % (spelled(fields[0]), fields[1],
                                              ",".join(spelled(v) for v in fields[2:]))
                out.write(text + r.choice(["\n"] * 8 + ["\r\n", " $ note\n"]))
            else:
                out.write(line)


# Small meshes on the edges of tetdeck's line reading: name -> text.
HARD_MESHES = {
    "tetra_no_final_line_end": "*node(1,1,2,3)\n*tetra4(1,1,1,1,1,1)\n*tetra4(2,1,2,3,4,5)",
    "tetra_cut_in_last_line": "*node(1,1,2,3)\n*tetra4(1,1,1,1,1,1)\n*tetra4(2,1,2,3,",
    "tetra_comments": "*node(1,1,2,3)\n*tetra4(1,1,1,1,1,1)\n$ *tetra4(3,1,2,3,4,5)\n"
                      "*tetra4(4,1,2,3,4,5) $ note\n$\n*tetra4(5,1,2,3,4,5)\nEND\n",
    "tetra_wide_numbers": "*node(1,1,2,3)\n*tetra4(123456789,1,999999999,1000000000,2147483647,"
                          "2147483648)\n*tetra4(0000000001,1,-0,+0,4294967297,"
                          "99999999999999999999)\nEND\n",
    "tetra_long_line": "*node(1,1,2,3)\n*tetra4(1,1,1,2,3,4" + " " * 1500 + "7,8)\n"
                       "*tetra4(2,1,5,6,7,8)\nEND\n",
    "tetra_nul_byte": "*node(1,1,2,3)\n*tetra4(1,1,1,2\x00,3,4)\n*tetra4(2,1,5,6,7,8)\nEND\n",
    "tetra_blanks_tabs_crlf": "*node(1,1,2,3)\r\n*tetra4( 1,1,\t2, 3,\t4,5)\r\n*tetra4(2,1,5,6,7,8)\r\n"
                              "*tetra4(3,1,5,6,7\r\nEND\r\n",
}


HARD_SHELL_LINES = {
    # name: lines of the shell block (between the keyword line and "*END")
    "short_connectivity": ["1 1 1 2 3\n", "0.1 0.2 0.3 0.4\n"],
    "letters_in_connectivity": ["1 1 1 2 x 4\n", "0.1 0.2 0.3 0.4\n"],
    "hex_int": ["1 1 0x10 2 3 4\n", "0.1 0.2 0.3 0.4\n"],
    "value_then_letters": ["1 1 1 2 3 4\n", "12abc 0.2 0.3 0.4\n"],
    "empty_thickness": ["1 1 1 2 3 4\n", "\n"],
    "blank_thickness": ["1 1 1 2 3 4\n", "      \t   \n"],
    "empty_connectivity": ["\n", "0.1 0.2 0.3 0.4\n"],
    "signs_alone": ["1 1 1 2 3 4\n", "+ - 0.3 0.4\n"],
    "dot_alone": ["1 1 1 2 3 4\n", ". 0.2 0.3 0.4\n"],
    "exponent_cut": ["1 1 1 2 3 4\n", "1e 2e+ 3E- 4e5x\n"],
    "hex_cut": ["1 1 1 2 3 4\n", "0x 0x1p 0x.p1 0x1.8\n"],
    "inf_cut": ["1 1 1 2 3 4\n", "infinit 2 3 4\n"],
    "nan_open": ["1 1 1 2 3 4\n", "nan( 2 3 4\n"],
    "nan_x": ["1 1 1 2 3 4\n", "nanx 2 3 4\n"],
    "double_sign": ["1 1 1 2 3 4\n", "--1 2 3 4\n"],
    "int_overflow": ["99999999999 -99999999999 2147483648 -2147483649 4294967297 1\n",
                     "1 2 3 4\n"],
    "dollar_behind": ["1 1 1 2 3 4 $ note\n", "0.1 0.2 0.3 0.4\n", "2 1 1 2 3 4\n", "1 2 3 4\n"],
    "long_comment": ["$" + "x" * 1500 + "\n", "1 1 1 2 3 4\n", "0.1 0.2 0.3 0.4\n"],
    "long_thickness": ["1 1 1 2 3 4\n", " " * 995 + "1.25 2 3 4\n"],
    "long_connectivity": ["1 1 1 2 3 4" + " " * 990 + "77\n", "0.1 0.2 0.3 0.4\n"],
    "no_thickness_line": ["1 1 1 2 3 4\n"],
    "crlf": ["1 1 1 2 3 4\r\n", "0.1 0.2 0.3 0.4\r\n"],
    "no_final_line_end": ["1 1 1 2 3 4\n", "0.1 0.2 0.3 0.4"],
    "nul_byte": ["1 1 1 2 3 4\n", "0.1 0.2\x000.3 0.4\n"],
    "huge_values": ["1 1 1 2 3 4\n", "1e15 -1e300 1.7976931348623157e308 -0.0\n"],
    "tiny_values": ["1 1 1 2 3 4\n", "4.9e-324 -5e-9 5e-9 1.5e-8\n"],
    "specials": ["1 1 1 2 3 4\n", "inf -nan NaN(1) -Infinity\n"],
}


def hard(folder):
    for name, lines in HARD_SHELL_LINES.items():
        end = "" if name in ("no_thickness_line", "no_final_line_end") else "*END\n"
        with open("%s/%s.k" % (folder, name), "w", newline="") as out:
            out.write("*KEYWORD\n*NODE\n       1       0.0       0.0       0.0\n"
                      "*ELEMENT_SHELL_THICKNESS\n" + "".join(lines) + end)
    # Node and result lines with odd spellings, and decks cut short.
    with open("%s/nodes_then_nothing.k" % folder, "w") as out:
        out.write("*KEYWORD\n*NODE\n")
    with open("%s/no_shells.k" % folder, "w") as out:
        out.write("*KEYWORD\n*NODE\n       1       0.0       0.0       0.0\n*END\n")
    open("%s/empty.k" % folder, "w").close()
    for name, text in HARD_MESHES.items():
        with open("%s/%s.hmascii" % (folder, name), "w", newline="") as out:
            out.write(text)


def main(argv):
    if len(argv) >= 2 and argv[1] == "shells" and len(argv) == 5:
        shells(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) >= 2 and argv[1] == "columns" and len(argv) == 5:
        columns(argv[2], int(argv[3]), int(argv[4]))
    elif len(argv) >= 2 and argv[1] == "respell" and len(argv) == 5:
        respell(argv[2], argv[3], int(argv[4]))
    elif len(argv) >= 2 and argv[1] == "hmascii" and len(argv) == 5:
        hmascii(argv[2], argv[3], int(argv[4]))
    elif len(argv) == 3 and argv[1] == "hard":
        hard(argv[2])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
