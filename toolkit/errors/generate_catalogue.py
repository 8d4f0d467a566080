#!/usr/bin/env python3
"""Generates the C++ sources of the message catalogue from its data file.

Usage: generate_catalogue.py CATALOGUE OUTPUT_DIR

Writes, under OUTPUT_DIR/toolkit/errors/:
  catalogue_forms.h      the ZARN_DECLARE_*, ZARN_DEFINE_* and ZARN_DEFINE_MODULE forms,
                         for every level and every shape of message template;
  catalogue_entries.h    the declaration of every entry object of bex::errors;
  catalogue_entries.cpp  the definition of every entry, in identifier order, so that
                         static initialisation registers them in that order.

A file is rewritten only when its content changes, so that editing a text or a
description recompiles the definitions alone. A malformed line, or counts that differ
from the catalogue's known make-up, stop the build with a message on standard error.
"""

import collections
import os
import re
import sys

# The levels of the forms, with the bex::log_level value each stands for. Entries use the
# eight real levels only; NONE and DEBUG exist as forms.
FORM_LEVELS = [
    ("NONE", "ll_none"),
    ("DEVELOPER", "ll_developer"),
    ("TRACE", "ll_trace"),
    ("DEBUG", "ll_debug"),
    ("STATS", "ll_stats"),
    ("INFO", "ll_info"),
    ("WARNING", "ll_warning"),
    ("ERROR", "ll_error"),
    ("CRITICAL", "ll_critical"),
    ("EMERGENCY", "ll_emergency"),
]
ENTRY_LEVELS = ["developer", "trace", "stats", "info", "warning", "error", "critical", "emergency"]

MAX_VALUES = 23
DEFAULT_ACTION = "No recommended action available."

# The catalogue's make-up. Any difference fails the build, so that an entry lost or
# mistyped while editing the data file cannot go unnoticed.
EXPECTED_TOTAL = 1231
EXPECTED_BY_LEVEL = {
    "developer": 350, "trace": 39, "stats": 23, "info": 246,
    "warning": 249, "error": 123, "critical": 146, "emergency": 55,
}
EXPECTED_WITH_PIECES = 1141
EXPECTED_WHOLE_TEXT_FROM_CALLER = 90  # shape 1
# 1133, not the 1054 sometimes quoted for the catalogue: that figure does not match its
# entries, of which only 98 carry an action of their own.
EXPECTED_DEFAULT_ACTION = 1133
EXPECTED_BY_CATEGORY = {
    0x00: 79, 0x01: 27, 0x02: 54, 0x03: 15, 0x04: 19, 0x05: 39, 0x06: 10, 0x07: 72,
    0x08: 3, 0x09: 1, 0x0A: 7, 0x0B: 1, 0x0C: 6, 0x0D: 6, 0x0E: 9, 0x0F: 13,
    0x11: 2, 0x12: 27, 0x13: 23, 0x14: 15, 0x15: 146, 0x16: 54, 0x17: 18, 0x18: 2,
    0x19: 10, 0x1A: 12, 0x1B: 9, 0x1C: 6, 0x1D: 146, 0x1E: 130, 0x1F: 12, 0x20: 4,
    0x21: 6, 0x22: 3, 0x23: 43, 0x24: 9, 0x25: 7, 0x26: 9, 0x27: 4, 0x28: 6,
    0x29: 18, 0x2A: 16, 0x2B: 4, 0x2C: 30, 0x2D: 11, 0x2F: 2, 0x30: 5, 0x31: 31,
    0x32: 10, 0x70: 28, 0xFF: 12,
}

IDENTIFIER = re.compile(r"([0-9A-F]{2})-([0-9]{4})")
PLACEHOLDER = re.compile(r"\{([0-9]+)\}")
ESCAPES = {"n": "\n", "t": "\t", "\\": "\\"}


class CatalogueError(Exception):
    pass


Entry = collections.namedtuple(
    "Entry", "line category number level pieces leading values trailing description action")


def shape_name(leading, values, trailing):
    """The template's shape: S, 1, or [S]n[S]."""
    if values == 0:
        return "S"
    return ("S" if leading else "") + str(values) + ("S" if trailing else "")


def all_shapes():
    """(name, piece count) of every template shape, in the family's order."""
    shapes = [("S", 1)]
    for n in range(1, MAX_VALUES + 1):
        for leading, trailing in ((False, False), (False, True), (True, False), (True, True)):
            shapes.append((shape_name(leading, n, trailing), n - 1 + leading + trailing))
    return shapes


def unescape(field, where):
    out = []
    i = 0
    while i < len(field):
        c = field[i]
        if c == "\\":
            if i + 1 == len(field) or field[i + 1] not in ESCAPES:
                raise CatalogueError(f"{where}: unknown escape at column {i + 1}")
            out.append(ESCAPES[field[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_text(text, where):
    """The literal pieces and value count of a text; {1}..{n} must appear once each, in order."""
    pieces = []
    values = 0
    position = 0
    for match in PLACEHOLDER.finditer(text):
        values += 1
        if int(match.group(1)) != values:
            raise CatalogueError(f"{where}: value {{{match.group(1)}}} where {{{values}}} belongs")
        pieces.append(text[position:match.start()])
        position = match.end()
    pieces.append(text[position:])
    for piece in pieces:
        if "{" in piece or "}" in piece:
            raise CatalogueError(f"{where}: a brace that marks no value")
    if values > MAX_VALUES:
        raise CatalogueError(f"{where}: {values} values, at most {MAX_VALUES} are possible")
    if values == 0:
        if not text:
            raise CatalogueError(f"{where}: empty text")
        return [text], True, 0, False
    leading = pieces[0] != ""
    trailing = pieces[-1] != ""
    inner = pieces[1:-1]
    return ([pieces[0]] if leading else []) + inner + ([pieces[-1]] if trailing else []), leading, values, trailing


def parse_line(raw, where):
    fields = raw.split("\t")
    if len(fields) != 5:
        raise CatalogueError(f"{where}: {len(fields)} fields, expected 5")
    identifier, level, text, description, action = fields
    match = IDENTIFIER.fullmatch(identifier)
    if not match:
        raise CatalogueError(f"{where}: '{identifier}' is not an identifier (two hex digits, '-', four digits)")
    if level not in ENTRY_LEVELS:
        raise CatalogueError(f"{where}: unknown level '{level}'")
    description = unescape(description, where)
    if not description:
        raise CatalogueError(f"{where}: no description")
    pieces, leading, values, trailing = split_text(unescape(text, where), where)
    return Entry(where, int(match.group(1), 16), int(match.group(2)), level, pieces, leading, values, trailing,
                 description, unescape(action, where) or DEFAULT_ACTION)


def parse_catalogue(path):
    entries = []
    with open(path, encoding="ascii") as data:
        for number, raw in enumerate(data, 1):
            raw = raw.rstrip("\n")
            if not raw or raw.startswith("#"):
                continue
            where = f"{path}:{number}"
            entry = parse_line(raw, where)
            if entries and (entry.category, entry.number) <= (entries[-1].category, entries[-1].number):
                raise CatalogueError(f"{where}: {identifier(entry)} is out of order or repeated "
                                     f"(after {identifier(entries[-1])})")
            entries.append(entry)
    return entries


def identifier(entry):
    return f"{entry.category:02X}-{entry.number:04d}"


def check_counts(entries, path):
    problems = []

    def expect(what, found, expected):
        if found != expected:
            problems.append(f"{path}: {what} is {found}, expected {expected}")

    expect("the number of entries", len(entries), EXPECTED_TOTAL)
    levels = collections.Counter(e.level for e in entries)
    for level in ENTRY_LEVELS:
        expect(f"the number of {level} entries", levels[level], EXPECTED_BY_LEVEL[level])
    whole = sum(1 for e in entries if e.values == 1 and not e.pieces)
    expect("the number of entries with text pieces", len(entries) - whole, EXPECTED_WITH_PIECES)
    expect("the number of entries of shape 1", whole, EXPECTED_WHOLE_TEXT_FROM_CALLER)
    expect("the number of entries with the default action",
           sum(1 for e in entries if e.action == DEFAULT_ACTION), EXPECTED_DEFAULT_ACTION)
    categories = collections.Counter(e.category for e in entries)
    for category in sorted(set(categories) | set(EXPECTED_BY_CATEGORY)):
        expect(f"the number of entries of category {category:02X}", categories[category],
               EXPECTED_BY_CATEGORY.get(category, 0))
    if problems:
        raise CatalogueError("\n".join(problems))


def c_literal(text):
    """A C++ string literal of `text`; octal escapes are three digits so no digit can extend them."""
    out = ['"']
    for c in text:
        if c == "\n":
            out.append("\\n")
        elif c == "\t":
            out.append("\\t")
        elif c in "\"\\":
            out.append("\\" + c)
        elif " " <= c <= "~":
            out.append(c)
        else:
            out.append(f"\\{ord(c):03o}")
    out.append('"')
    return "".join(out)


GENERATED = "// Generated from toolkit/errors/catalogue.tsv by toolkit/errors/generate_catalogue.py; do not edit.\n"


def forms_header():
    lines = [
        "#pragma once",
        "",
        GENERATED.rstrip("\n"),
        "//",
        "// The forms in which catalogue entries are declared and defined, for every level",
        "// and every shape of message template:",
        "//   ZARN_DECLARE_<LEVEL>_<SHAPE>(Name)",
        "//   ZARN_DEFINE_<LEVEL>_<SHAPE>(Name, Module, Id, Description, Action, S1, ..., SK)",
        "//   ZARN_DEFINE_LOG_MESSAGE_<SHAPE>(Name, Level, Module, Id, Description, Action, S1, ..., SK)",
        "//   ZARN_DEFINE_MODULE(Code, Module): the category constant Module of value Code.",
        "// Pieces are passed as plain C strings, so that literals of every length share one",
        "// constructor per shape.",
        "",
        '#include "toolkit/errors/error_defs.h"',
        '#include "toolkit/logger/log_level.h"',
        "",
        "#define ZARN_DEFINE_MODULE(Code, Module) constexpr char Module = static_cast<char>(Code)",
        "",
    ]
    for shape, piece_count in all_shapes():
        params = "".join(f", S{k}" for k in range(1, piece_count + 1))
        args = "".join(f", static_cast<const char*>(S{k})" for k in range(1, piece_count + 1))
        lines.append(f"#define ZARN_DEFINE_LOG_MESSAGE_{shape}(Name, Level, Module, Id, Description, Action{params}) \\")
        lines.append(f"    const ::bex::zarn_error_factory_{shape} Name(static_cast<char>(Level), Module, Id, "
                     f"Description, Action{args})")
        for level, value in FORM_LEVELS:
            lines.append(f"#define ZARN_DECLARE_{level}_{shape}(Name) extern const ::bex::zarn_error_factory_{shape} Name")
            lines.append(f"#define ZARN_DEFINE_{level}_{shape}(Name, Module, Id, Description, Action{params}) \\")
            lines.append(f"    ZARN_DEFINE_LOG_MESSAGE_{shape}(Name, ::bex::{value}, Module, Id, Description, "
                         f"Action{params})")
        lines.append("")
    return "\n".join(lines)


def object_name(entry):
    return f"E{entry.category:02X}{entry.number:04d}"


def form_name(entry):
    return f"{entry.level.upper()}_{shape_name(entry.leading, entry.values, entry.trailing)}"


def entries_header(entries):
    lines = [
        "#pragma once",
        "",
        GENERATED.rstrip("\n"),
        "// Every entry of the message catalogue, by the level and shape of its template.",
        "",
        '#include "toolkit/errors/catalogue_forms.h"',
        "",
        "namespace bex::errors {",
        "",
    ]
    lines += [f"ZARN_DECLARE_{form_name(e)}({object_name(e)});" for e in entries]
    lines += ["", "}  // namespace bex::errors", ""]
    return "\n".join(lines)


def entries_source(entries):
    categories = sorted({e.category for e in entries})
    lines = [
        GENERATED.rstrip("\n"),
        "// Defines every entry of the message catalogue in ascending identifier order; building",
        "// each one registers it, so the registry is complete before main runs.",
        "",
        '#include "toolkit/errors/errors.h"',
        "",
        "namespace bex::errors {",
        "",
        "namespace {",
        "",
    ]
    lines += [f"ZARN_DEFINE_MODULE(0x{c:02X}, category_{c:02X});" for c in categories]
    lines += [
        "",
        f"constexpr const char* default_action = {c_literal(DEFAULT_ACTION)};",
        "",
        "}  // namespace",
        "",
    ]
    for e in entries:
        action = "default_action" if e.action == DEFAULT_ACTION else c_literal(e.action)
        arguments = [f"{object_name(e)}, category_{e.category:02X}, {e.number}", c_literal(e.description), action]
        arguments += [c_literal(p) for p in e.pieces]
        lines.append(f"ZARN_DEFINE_{form_name(e)}(" + ",\n    ".join(arguments) + ");")
    lines += ["", "}  // namespace bex::errors", ""]
    return "\n".join(lines)


def write_if_changed(path, content):
    try:
        with open(path, encoding="ascii") as existing:
            if existing.read() == content:
                return
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(path), exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="ascii") as out:
        out.write(content)
    os.replace(temporary, path)


def main(argv):
    if len(argv) != 3:
        print(f"usage: {argv[0]} CATALOGUE OUTPUT_DIR", file=sys.stderr)
        return 2
    catalogue, output = argv[1], argv[2]
    try:
        entries = parse_catalogue(catalogue)
        check_counts(entries, catalogue)
    except (CatalogueError, OSError, UnicodeDecodeError) as error:
        print(f"catalogue generation failed:\n{error}", file=sys.stderr)
        return 1
    directory = os.path.join(output, "toolkit", "errors")
    write_if_changed(os.path.join(directory, "catalogue_forms.h"), forms_header())
    write_if_changed(os.path.join(directory, "catalogue_entries.h"), entries_header(entries))
    write_if_changed(os.path.join(directory, "catalogue_entries.cpp"), entries_source(entries))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
