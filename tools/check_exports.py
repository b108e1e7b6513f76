#!/usr/bin/env python3
"""Compares the dynamic symbols of the shared library with the public headers.

Every class and non-inline function that a header under include/nokra/ declares
(outside the internal namespaces) must be exported, and nothing else of nokra may
be: the library is built with hidden visibility and NOKRA_EXPORT marks the API.
The headers are read through clang's AST, which gives each declaration's mangled
name; the library's symbols come from nm. Prints what is missing or extra, with
the fix, and exits 1 when anything is.

    check_exports.py --library build/package/libnokra.so --include include \
        [--executable build/package/encoding-setter]
"""

import argparse
import json
import pathlib
import re
import subprocess
import sys
import tempfile

# Namespaces whose contents are never API, wherever a public header names them.
INTERNAL_NAMESPACES = {"detail", "platform", "internal", ""}
FUNCTION_KINDS = {
    "FunctionDecl",
    "CXXMethodDecl",
    "CXXConstructorDecl",
    "CXXDestructorDecl",
    "CXXConversionDecl",
}
# Declarations whose contents users compile themselves.
TEMPLATE_KINDS = {
    "ClassTemplateDecl",
    "FunctionTemplateDecl",
    "ClassTemplatePartialSpecializationDecl",
    "VarTemplateDecl",
    "TypeAliasTemplateDecl",
}
# Symbols the compiler emits for a class rather than for a declaration.
CLASS_SYMBOL_PREFIXES = ("vtable for ", "typeinfo for ", "typeinfo name for ", "VTT for ")


class Headers:
    """What the public headers declare: classes, and symbols that must be exported."""

    def __init__(self):
        self.classes = {}  # qualified name -> (header, line, has NOKRA_EXPORT)
        self.symbols = {}  # mangled name -> header
        self.inline = set()  # mangled names with a definition in a header
        self.templates = set()  # qualified names of function templates
        self.file = ""
        self.line = 0

    def note_location(self, node):
        """Follows the node's locations; returns the file and line of its name."""
        # clang prints a location's file and line only when they differ from the
        # previous location printed, so follow every location in print order.
        if isinstance(node.get("loc"), dict):
            self.follow(node["loc"])
        where = (self.file, self.line)
        if isinstance(node.get("range"), dict):
            self.follow(node["range"])
        return where

    def follow(self, loc):
        if "file" in loc:
            self.file = loc["file"]
        if "line" in loc:
            self.line = loc["line"]
        for key, part in loc.items():
            if key in ("spellingLoc", "expansionLoc", "begin", "end") and isinstance(part, dict):
                self.follow(part)

    def skim(self, node):
        self.note_location(node)
        for child in node.get("inner", []):
            self.skim(child)

    def walk(self, node, scope, in_class):
        where = self.note_location(node)
        kind = node.get("kind", "")
        children = node.get("inner", [])
        if kind in TEMPLATE_KINDS or node.get("isImplicit"):
            if kind == "FunctionTemplateDecl" and "name" in node:
                self.templates.add("::".join(scope + [node["name"]]))
        elif kind == "NamespaceDecl" and node.get("name", "") not in INTERNAL_NAMESPACES:
            for child in children:
                self.walk(child, scope + [node["name"]], False)
            return
        elif kind in ("LinkageSpecDecl", "FriendDecl"):
            for child in children:
                self.walk(child, scope, in_class)
            return
        elif kind == "CXXRecordDecl" and node.get("completeDefinition") and "name" in node:
            name = "::".join(scope + [node["name"]])
            if not in_class:
                exported = any(child.get("kind") == "VisibilityAttr" for child in children)
                self.classes[name] = (*where, exported)
            for child in children:
                self.walk(child, scope + [node["name"]], True)
            return
        elif kind in FUNCTION_KINDS:
            self.add_function(node, where[0])
        elif kind == "VarDecl":
            self.add_variable(node, in_class, where[0])
        for child in children:
            self.skim(child)

    def add_function(self, node, header):
        mangled = node.get("mangledName")
        if not mangled:
            return
        body = any(child.get("kind") == "CompoundStmt" for child in node.get("inner", []))
        static_free = node.get("kind") == "FunctionDecl" and node.get("storageClass") == "static"
        if (
            body
            or static_free
            or node.get("inline")
            or node.get("constexpr")
            or node.get("explicitlyDefaulted")
            or node.get("explicitlyDeleted")
            or node.get("pure")
        ):
            self.inline.add(mangled)
        self.symbols.setdefault(mangled, header)

    def add_variable(self, node, in_class, header):
        mangled = node.get("mangledName")
        if not mangled or node.get("constexpr") or node.get("inline"):
            return
        if in_class or node.get("storageClass") == "extern":
            self.symbols.setdefault(mangled, header)

    def required(self):
        return {m: f for m, f in self.symbols.items() if m not in self.inline}


def read_headers(include_dir, compiler):
    headers = sorted(
        p.relative_to(include_dir).as_posix()
        for p in include_dir.glob("nokra/**/*.h")
    )
    with tempfile.NamedTemporaryFile("w", suffix=".cpp") as unit:
        unit.write("".join(f"#include <{h}>\n" for h in headers))
        unit.flush()
        dump = subprocess.run(
            [compiler, "-std=c++20", "-fsyntax-only", f"-I{include_dir}",
             "-Xclang", "-ast-dump=json", "-Xclang", "-ast-dump-filter=nokra", unit.name],
            check=True, capture_output=True, text=True,
        ).stdout
    result = Headers()
    decoder = json.JSONDecoder()
    position = 0
    while True:
        while position < len(dump) and dump[position].isspace():
            position += 1
        if position >= len(dump):
            break
        node, position = decoder.raw_decode(dump, position)
        # The filter prints the outermost matching declarations: the namespace nokra.
        result.walk(node, [], False)
    return result


def demangle(names):
    names = list(names)
    if not names:
        return {}
    out = subprocess.run(
        ["c++filt"], input="\n".join(names) + "\n", check=True, capture_output=True, text=True
    ).stdout.splitlines()
    return dict(zip(names, out))


def library_symbols(library, dynamic):
    command = ["nm", "--defined-only"] + (["-D"] if dynamic else []) + [str(library)]
    lines = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    symbols = set()
    for line in lines.splitlines():
        parts = line.split()
        if len(parts) == 3:
            symbols.add(parts[2])
    return symbols


# A mangled name in the standard library's namespaces, perhaps as a vtable, type info,
# guard variable or function-local static. Their template instantiations keep the
# standard library's visibility: they are not nokra's API.
STANDARD_SYMBOL = re.compile(r"_Z(?:T[VIST]|GV)?Z?(?:N[rVKRO]*)?(?:St|9__gnu_cxx|10__cxxabiv1)")
THUNK_PREFIXES = ("non-virtual thunk to ", "virtual thunk to ")


def short(path, include_dir):
    try:
        return pathlib.Path(path).relative_to(include_dir).as_posix()
    except ValueError:
        return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--library", required=True, type=pathlib.Path)
    parser.add_argument("--include", required=True, type=pathlib.Path)
    parser.add_argument("--compiler", default="clang++")
    parser.add_argument(
        "--executable", type=pathlib.Path, action="append", default=[],
        help="a program that links the library whole and must export the same API",
    )
    args = parser.parse_args()
    include_dir = args.include.resolve()

    headers = read_headers(include_dir, args.compiler)
    required = headers.required()
    exported = library_symbols(args.library, dynamic=True)
    defined = library_symbols(args.library, dynamic=False)
    names = demangle(set(required) | exported | defined)

    problems = 0
    for name, (header, line, marked) in sorted(headers.classes.items()):
        if not marked:
            problems += 1
            print(f"class without NOKRA_EXPORT: {name} ({short(header, include_dir)}:{line})")

    exported_names = {names[m] for m in exported}
    defined_names = {names[m] for m in defined}
    missing = sorted(
        (names[m], header) for m, header in required.items() if names[m] not in exported_names
    )
    for name, header in missing:
        problems += 1
        where = short(header, include_dir)
        if name in defined_names:
            print(f"missing: {name} ({where}) is hidden: mark it, or its class, NOKRA_EXPORT")
        else:
            print(f"missing: {name} ({where}) is declared but not defined in the library")

    declared_names = {names[m] for m in required}
    foreign = []
    for mangled in sorted(exported, key=lambda m: names[m]):
        name = names[mangled]
        for prefix in THUNK_PREFIXES:
            name = name.removeprefix(prefix)
        if name in declared_names:
            continue
        if any(name.removeprefix(p) in headers.classes for p in CLASS_SYMBOL_PREFIXES):
            continue
        if any(re.search(rf"(^| ){re.escape(t)}<", name) for t in headers.templates):
            continue  # an instantiation of a member template of a public class
        if STANDARD_SYMBOL.match(mangled):
            foreign.append(name)
            continue
        problems += 1
        print(f"extra: {name} is exported but no public header declares it "
              "(drop its NOKRA_EXPORT, or declare it in include/nokra/)")

    api = exported - {m for m in exported if STANDARD_SYMBOL.match(m)}
    for program in args.executable:
        lacking = api - library_symbols(program, dynamic=True)
        for mangled in sorted(lacking, key=lambda m: names[m]):
            problems += 1
            print(f"not exported by {program.name}: {names[mangled]}")

    print(f"{len(exported)} exported symbols, {len(required)} declared functions and "
          f"variables, {len(headers.classes)} classes")
    for name in foreign:
        print(f"standard library's (ignored): {name}")
    if problems:
        print(f"{problems} problem(s): see docs/abi.md")
        return 1
    print("exports match the public headers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
