#!/usr/bin/env python3
"""Proves that everything the tree uses from the system comes from a Debian package that scripts/deps.sh installs.

usage: check_deps.py [--deps SCRIPT] [--verbose]

What it finds in the tree (the files git tracks):
  headers    every #include <...> of the C and C++ sources, resolved on the compiler's search path (the browser-only
             sources on emscripten's sysroot, the fuzz targets on clang's) to a file;
  CMake      every pkg_check_modules module, find_package, find_library and find_path name, resolved the way CMake
             resolves it (pkg-config's .pc file; a throw-away CMake project for the rest) to files;
  programs   every outside program a script, the Makefile, .ci/run, a test or a tool starts (the command words of the
             shell scripts and recipes, `command -v` probes, exec and FindProgram calls, the commands of system() and
             popen(), absolute program paths in any source);
  Python     every module a Python script (or `python3 -c`) imports;
  node       every module the browser test requires: node's own, or one declared in its package.json (from npm);
  fonts      every font file the sources load by path.
Each file found is traced to its package through dpkg's own file lists, and the package must lie in the dependency
closure (Depends and Pre-Depends of installed packages) of the packages scripts/deps.sh lists for the file's group, or
of what every fresh Debian root has (essential and required packages, apt, and the README's `make git` line).

Groups follow the files: the browser build and test (web/, tests/web/, platform/*/web/, scripts/web-*) are checked
against base + web, the sanitized build and fuzzing against base + sanitize, scripts/fresh-check.sh against base +
fresh, the rest against base. A group whose packages are not all installed here is skipped, and said so; base must be.

Exit codes: 0 all resolved; 1 something is not installed by scripts/deps.sh or not found on this machine (each named:
the using file and line, the thing, the package to add); 2 the check itself could not run.
Reads only the installed system (dpkg's status and file lists, the compilers' search paths): no network.
"""
import argparse
import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GROUPS = ("base", "sanitize", "web", "fresh")
# Installed with the README's line on a fresh machine, before the set-up runs.
README_PACKAGES = ("make", "git")
STATUS = "/var/lib/dpkg/status"
INFO = "/var/lib/dpkg/info"


# Programs are looked up where Debian's packages put them: a program elsewhere (/usr/local, a home folder) is not what
# a fresh machine would run.
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def which(name):
    return shutil.which(name, path=SYSTEM_PATH)


class Failure(Exception):
    pass


# ---- What the machine has: dpkg's status and file lists ----

def parse_status(path=STATUS):
    """Installed packages: name -> {deps: [[alternatives]], recommends, provides, essential, priority}."""
    packages = {}
    provides = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for block in text.split("\n\n"):
        fields = {}
        key = None
        for line in block.split("\n"):
            if line.startswith((" ", "\t")) and key:
                fields[key] += "\n" + line
            elif ":" in line:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        name = fields.get("Package")
        if not name or not fields.get("Status", "").endswith(" installed"):
            continue

        def relations(field):
            out = []
            for part in fields.get(field, "").split(","):
                alternatives = [re.split(r"[\s(:]", a.strip(), maxsplit=1)[0] for a in part.split("|")]
                alternatives = [a for a in alternatives if a]
                if alternatives:
                    out.append(alternatives)
            return out

        entry = packages.setdefault(name, {"deps": [], "recommends": [], "essential": False, "priority": ""})
        entry["deps"] += relations("Depends") + relations("Pre-Depends")
        entry["recommends"] += relations("Recommends")
        entry["essential"] |= fields.get("Essential") == "yes"
        entry["priority"] = fields.get("Priority", entry["priority"])
        for alternatives in relations("Provides"):
            provides.setdefault(alternatives[0], set()).add(name)
    return packages, provides


def closure(start, packages, provides, with_recommends=()):
    """Every installed package reached from `start` through Depends and Pre-Depends (and the Recommends of the
    packages named in with_recommends, which apt-get installs without --no-install-recommends)."""
    seen = set()
    todo = list(start)
    while todo:
        name = todo.pop()
        for real in ([name] if name in packages else []) + sorted(provides.get(name, ())):
            if real in seen:
                continue
            seen.add(real)
            relations = packages[real]["deps"]
            if real in with_recommends:
                relations = relations + packages[real]["recommends"]
            for alternatives in relations:
                todo.extend(alternatives)
    return seen


class FileOwners:
    """Which installed package a path belongs to, from dpkg's file lists (as `dpkg -S` answers, without its cost)."""

    def __init__(self):
        self.owner = {}
        for listing in glob.glob(os.path.join(INFO, "*.list")):
            package = os.path.basename(listing)[:-5].split(":")[0]
            with open(listing, encoding="utf-8", errors="replace") as f:
                for line in f:
                    self.owner.setdefault(line.rstrip("\n"), set()).add(package)

    def _direct(self, path):
        # The merged /usr: a file may be listed under /bin and found under /usr/bin, or the other way round.
        candidates = [path]
        for short in ("/bin/", "/sbin/", "/lib/", "/lib64/"):
            if path.startswith(short):
                candidates.append("/usr" + path)
            if path.startswith("/usr" + short):
                candidates.append(path[4:])
        for c in candidates:
            if c in self.owner:
                return self.owner[c]
        return None

    def find(self, path):
        """The packages that put `path` there: the first link on its way to the real file that a package lists."""
        seen = set()
        current = path
        while current and current not in seen:
            seen.add(current)
            found = self._direct(current)
            if found:
                return found
            if not os.path.islink(current):
                break
            current = os.path.normpath(os.path.join(os.path.dirname(current), os.readlink(current)))
        real = os.path.realpath(path)
        found = self._direct(real)
        if found:
            return found
        # A file under a folder reached through a link (/usr/include/x86_64-linux-gnu/...): its parent, resolved.
        parent = os.path.realpath(os.path.dirname(path))
        return self._direct(os.path.join(parent, os.path.basename(path)))


# ---- What the tree uses ----

def tracked_files():
    try:
        out = subprocess.run(["git", "-C", ROOT, "ls-files", "-z"], capture_output=True, check=True).stdout
        files = [f for f in out.decode().split("\0") if f]
    except (OSError, subprocess.CalledProcessError):
        files = []
        for base, dirs, names in os.walk(ROOT):
            rel = os.path.relpath(base, ROOT)
            dirs[:] = [d for d in dirs if not (d.startswith("build") or d in (".git", "node_modules"))]
            files += [os.path.normpath(os.path.join(rel, n)) for n in names]
    return [f for f in files if os.path.isfile(os.path.join(ROOT, f))]


def group_of(path):
    if re.match(r"(web/|tests/web/|platform/[^/]+/web/|scripts/web-|cmake/VornWeb\.cmake$)", path):
        return "web"
    if re.match(r"(fuzz/|scripts/(fuzz|sanitize|sanitized-show|sanitizer-env)\b)", path):
        return "sanitize"
    if path == "scripts/fresh-check.sh":
        return "fresh"
    return "base"


class Use:
    def __init__(self, kind, thing, path, line, group):
        self.kind, self.thing, self.path, self.line, self.group = kind, thing, path, line, group
        self.optional = False

    def where(self):
        return f"{self.path}:{self.line}"


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


# -- C and C++ --

INCLUDE = re.compile(r"^[ \t]*#[ \t]*include[ \t]*<([^>]+)>", re.M)
CONDITION = re.compile(r"^[ \t]*#[ \t]*(if|ifdef|ifndef|elif|else|endif)\b(.*)$", re.M)


def includes(path, text):
    """(header, line, group) of each system include; an include under `#if ... __EMSCRIPTEN__` is the web build's."""
    events = sorted([(m.start(), "cond", m) for m in CONDITION.finditer(text)] +
                    [(m.start(), "inc", m) for m in INCLUDE.finditer(text)], key=lambda e: e[0])
    stack = []  # per #if level: 1 the browser's branch, -1 the native one, 0 either
    out = []
    base_group = group_of(path)
    for offset, kind, m in events:
        if kind == "cond":
            word, rest = m.group(1), m.group(2)
            side = 0
            if "EMSCRIPTEN" in rest:
                side = -1 if (word == "ifndef" or "!" in rest) else 1
            if word in ("if", "ifdef", "ifndef"):
                stack.append(side)
            elif word == "elif" and stack:
                stack[-1] = side
            elif word == "else" and stack:
                stack[-1] = -stack[-1]
            elif word == "endif" and stack:
                stack.pop()
        else:
            group = "web" if 1 in stack else base_group
            out.append((m.group(1).strip(), line_of(text, offset), group))
    return out


STRING = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
STARTS_PROCESS = re.compile(r"\b(system|popen|execl|execlp|execle|execv|execvp|execve|posix_spawnp?|FindProgram)\s*\(")
DIRECT_PROGRAM = re.compile(r'\b(execlp|execvp|posix_spawnp|FindProgram)\s*\(\s*"([^"]+)"')
COMMAND_PROBE = re.compile(r"\bcommand\s+-v\s+([A-Za-z0-9_.+-]+)")


def c_programs(path, text):
    """Programs a C++ source starts: named in exec*p/FindProgram calls, probed with `command -v`, or the first word
    of a command line literal in a file that calls system() or popen() (counted when that word is a program here)."""
    out = []
    for m in DIRECT_PROGRAM.finditer(text):
        out.append((m.group(2), line_of(text, m.start()), True))
    if STARTS_PROCESS.search(text):
        for m in STRING.finditer(text):
            literal = m.group(1)
            for p in COMMAND_PROBE.finditer(literal):
                out.append((p.group(1), line_of(text, m.start()), True))
            first = re.match(r"\s*([A-Za-z][A-Za-z0-9_.+-]*)\s+\S", literal)
            if first and first.group(1) != "command":
                out.append((first.group(1), line_of(text, m.start()), False))
    return out


ABSOLUTE = re.compile(r"""["'](/(?:usr/)?(?:s?bin|share/fonts)/[^"'\s]+)["']""")
FONT = re.compile(r"\.(ttf|otf|ttc|pfb|pfa)$", re.I)


# -- Shell --

BUILTINS = set("""
. : [ [[ ]] alias bg bind break builtin caller case cd command compgen complete compopt continue declare dirs disown
do done echo elif else enable esac eval exec exit export false fc fg fi for function getopts hash help history if in
jobs kill let local logout mapfile popd printf pushd pwd read readarray readonly return select set shift shopt source
suspend test then time times trap true type typeset ulimit umask unalias unset until wait while { } ! coproc
""".split())
# Words after which the next word is again a command, once their own options are passed.
PREFIXES = {"exec": set(), "nice": {"-n"}, "nohup": set(), "time": {"-f", "-o"}, "xargs": {"-P", "-I", "-n", "-d", "-L", "-s"},
            "env": {"-u", "-C"}, "timeout": {"-s", "-k"}, "builtin": set()}


def shell_words(text):
    """Splits shell text into simple commands (lists of words, quotes removed) and the nested command texts of
    command substitutions. A word holding an expansion keeps a '$' so it is never taken for a program name."""
    commands, nested = [], []
    words, word, i, n = [], None, 0, len(text)
    current_line = [1]
    depth = [0]  # open subshell parentheses

    def flush_word():
        nonlocal word
        if word is not None:
            words.append(word)
            word = None

    def flush_command():
        flush_word()
        if words:
            commands.append((list(words), current_line[0]))
        words.clear()

    def matching(start, open_c, close_c):
        """Offset just past the bracket matching text[start-1] (quote-aware)."""
        depth, j = 1, start
        while j < n and depth:
            c = text[j]
            if c == "\\":
                j += 2
                continue
            if c == "'":
                j = text.find("'", j + 1)
                if j < 0:
                    return n
            elif c == '"':
                j += 1
                while j < n and text[j] != '"':
                    j += 2 if text[j] == "\\" else 1
            elif c == open_c:
                depth += 1
            elif c == close_c:
                depth -= 1
            j += 1
        return j

    while i < n:
        c = text[i]
        if word is None and not words:
            current_line[0] = text.count("\n", 0, i) + 1
        if c == "\\" and i + 1 < n:
            if text[i + 1] != "\n":
                word = (word or "") + text[i + 1]
            i += 2
            continue
        if c in " \t":
            flush_word()
            i += 1
            continue
        if c == "#" and word is None:
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if c == "(" and word is not None and word.endswith("="):
            # An array assignment: its elements are words, not commands.
            i = matching(i + 1, "(", ")")
            word += "$"
            continue
        if c == "(" and text.startswith("((", i):
            i = matching(i + 2, "(", ")") + 1  # arithmetic: (( ... )) and for (( ...; ...; ... ))
            continue
        if c in "\n;&|(){}`" and not (c in "{}" and word is not None):
            if c == "(":
                depth[0] += 1
            elif c == ")":
                if depth[0] == 0:
                    words.clear()  # a case pattern, `name)`: no command
                    word = None
                else:
                    depth[0] -= 1
            if True:
                flush_command()
                if c == "`":
                    j = text.find("`", i + 1)
                    j = n if j < 0 else j
                    nested.append((text[i + 1:j], text.count("\n", 0, i) + 1))
                    word = "$"
                    i = j + 1
                    continue
                i += 1
                continue
        if c == "$" and text.startswith("$((", i):
            j = matching(i + 3, "(", ")")
            j = matching(j, "(", ")") if j < n and text[j - 1] == ")" and text[j:j + 1] == ")" else j
            word = (word or "") + "$"
            i = j + 1 if text[j:j + 1] == ")" else j
            continue
        if c == "$" and text.startswith("$(", i):
            j = matching(i + 2, "(", ")")
            nested.append((text[i + 2:j - 1], text.count("\n", 0, i) + 1))
            word = (word or "") + "$"
            i = j
            continue
        if c == "$" and text.startswith("${", i):
            j = matching(i + 2, "{", "}")
            word = (word or "") + "$"
            i = j
            continue
        if c == "'":
            j = text.find("'", i + 1)
            j = n if j < 0 else j
            word = (word or "") + text[i + 1:j]
            i = j + 1
            continue
        if c == '"':
            j = i + 1
            piece = ""
            while j < n and text[j] != '"':
                if text[j] == "\\" and j + 1 < n:
                    piece += text[j + 1]
                    j += 2
                elif text.startswith("$(", j) and not text.startswith("$((", j):
                    k = matching(j + 2, "(", ")")
                    nested.append((text[j + 2:k - 1], text.count("\n", 0, j) + 1))
                    piece += "$"
                    j = k
                elif text.startswith("${", j):
                    j = matching(j + 2, "{", "}")
                    piece += "$"
                elif text[j] == "`":
                    k = text.find("`", j + 1)
                    k = n if k < 0 else k
                    nested.append((text[j + 1:k], text.count("\n", 0, j) + 1))
                    piece += "$"
                    j = k + 1
                else:
                    piece += text[j]
                    j += 1
            word = (word or "") + piece
            i = j + 1
            continue
        if c in "<>":
            if word is not None and word.isdigit():
                word = None  # the descriptor of a redirection (2>&1)
            flush_word()
            # A redirection's target is a file, not a word of the command.
            j = i
            while j < n and text[j] in "<>&0123456789":
                j += 1
            while j < n and text[j] in " \t":
                j += 1
            # The target ends at the first blank outside quotes and expansions (<<< "a b" is one target).
            k = j
            while k < n and text[k] not in " \t\n;&|()":
                if text[k] in "'\"":
                    end = text.find(text[k], k + 1)
                    k = n if end < 0 else end + 1
                elif text.startswith("$(", k) or text.startswith("${", k):
                    k = matching(k + 2, text[k + 1], ")" if text[k + 1] == "(" else "}")
                else:
                    k += 1
            i = k
            continue
        word = (word or "") + c
        i += 1
    flush_command()
    return commands, nested


def strip_heredocs(text):
    out, lines, i = [], text.split("\n"), 0
    while i < len(lines):
        line = lines[i]
        out.append(line)
        m = re.search(r"<<-?\s*['\"]?([A-Za-z_][A-Za-z0-9_]*)['\"]?", line)
        if m and "<<<" not in line:
            end = m.group(1)
            i += 1
            while i < len(lines) and lines[i].strip() != end:
                out.append("")
                i += 1
            out.append("")
        i += 1
    return "\n".join(out)


def shell_programs(text, functions=None, line_base=0):
    """(program, line, must_exist) of a shell text: command words, `command -v` probes and `sh -c` scripts."""
    text = strip_heredocs(text)
    if functions is None:
        functions = set(re.findall(r"^\s*(?:function\s+)?([A-Za-z_][A-Za-z0-9_-]*)\s*\(\)", text, re.M))
    out = []
    commands, nested = shell_words(text)
    for words, line in commands:
        words = list(words)
        # Reserved words that open or close a compound command stand before the command word (case patterns,
        # `name)`, never reach here: the tokenizer drops them).
        while words and words[0] in ("then", "do", "else", "elif", "if", "while", "until", "!", "time", "{", "}",
                                     "done", "fi", "esac"):
            words.pop(0)
        if not words or words[0] in ("case", "for", "select", "function"):
            continue
        while words:
            w = words.pop(0)
            if re.fullmatch(r"[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=.*", w, re.S):
                continue  # an assignment before the command
            break
        else:
            continue
        while True:
            if "$" in w or not w or w.startswith("-") or w in functions:
                break
            if w in ("bash", "sh") and "-c" in words:
                script = words[words.index("-c") + 1] if words.index("-c") + 1 < len(words) else ""
                out.append((w, line + line_base, True))
                out += shell_programs(script, functions, line + line_base - 1)
                break
            if w == "command":
                if words[:1] == ["-v"] and len(words) > 1 and "$" not in words[1]:
                    out.append((words[1], line + line_base, False))
                break
            if w in BUILTINS and w not in PREFIXES:
                break
            if "/" in w and not w.startswith("/"):
                break  # the project's own script or program
            if w.endswith(")") or w.startswith("("):
                break  # a case pattern
            if w not in BUILTINS:
                out.append((w, line + line_base, True))
            if w in PREFIXES or os.path.basename(w) in PREFIXES:
                options = PREFIXES[os.path.basename(w)]
                while words and (words[0].startswith("-") or re.fullmatch(r"[A-Za-z_]\w*=.*", words[0], re.S)):
                    option = words.pop(0)
                    if option in options and words:
                        words.pop(0)
                    elif os.path.basename(w) == "xargs" and re.fullmatch(r"-[PnIdLs].+", option):
                        pass
                if os.path.basename(w) == "timeout" and words:
                    words.pop(0)
                if not words:
                    break
                w = words.pop(0)
                continue
            break
    for body, line in nested:
        out += shell_programs(body, functions, line + line_base - 1)
    return out


def makefile_recipes(text):
    """The shell text of a Makefile's recipes, its make references replaced (`$(shell ...)` kept as a command)."""
    out = []
    for number, line in enumerate(text.split("\n"), 1):
        shells = re.findall(r"\$\(shell ([^)]*)\)", line)
        for s in shells:
            out.append((s, number))
        if line.startswith("\t"):
            body = line[1:].lstrip("@-+")
            body = re.sub(r"\$\([A-Za-z_@<^*][^)]*\)|\$\{[^}]*\}|\$[@<^*]", "$V", body).replace("$$", "$")
            out.append((body, number))
    return out


# -- Python and node --

def python_imports(text):
    mods = []
    for m in re.finditer(r"^[ \t]*(?:import[ \t]+([\w., \t]+)|from[ \t]+([\w.]+)[ \t]+import)", text, re.M):
        names = m.group(1).split(",") if m.group(1) else [m.group(2)]
        for name in names:
            name = name.strip().split(" ")[0].split(".")[0]
            if name:
                mods.append((name, line_of(text, m.start())))
    # One-line programs in shell scripts and C strings: python3 -c '...; import x; ...'
    return mods


def inline_python(text):
    out = []
    for m in re.finditer(r"python3\s+-c\s+(['\"])(.*?)\1", text, re.S):
        for mm in re.finditer(r"(?:^|;)\s*(?:import\s+([\w., ]+)|from\s+([\w.]+)\s+import)", m.group(2)):
            names = mm.group(1).split(",") if mm.group(1) else [mm.group(2)]
            for name in names:
                name = name.strip().split(" ")[0].split(".")[0]
                if name:
                    out.append((name, line_of(text, m.start())))
    return out


# ---- Resolving on this machine ----

def run(args, **kw):
    env = dict(os.environ, PATH=SYSTEM_PATH, LC_ALL="C")
    return subprocess.run(args, capture_output=True, text=True, env=env, **kw)


def search_path(compiler):
    """The compiler's own #include <...> folders."""
    if not which(compiler):
        return []
    out = run([compiler, "-xc++", "-E", "-v", "/dev/null", "-o", "/dev/null"]).stderr
    m = re.search(r"#include <\.\.\.> search starts here:\n(.*?)End of search list", out, re.S)
    return [os.path.normpath(p.strip()) for p in m.group(1).splitlines()] if m else []


def emscripten_search_path(owners):
    """emscripten's sysroot (as em++ -v lists it, found from the package's files without running em++, which is slow
    to start)."""
    roots = sorted(p for p, pk in owners.owner.items() if "emscripten" in pk and p.endswith("/cache/sysroot/include"))
    dirs = []
    for r in roots:
        dirs += [r + "/SDL", r + "/compat", r + "/c++/v1", r]
    dirs += sorted(glob.glob("/usr/lib/llvm-*/lib/clang/*/include"))[-1:]
    return dirs


def cmake_probe(packages_names, libraries, paths):
    """Runs a throw-away CMake project that finds each package, library and path as the build does; returns
    {('find_package'|'find_library'|'find_path', name): [files] or None when not found}."""
    work = tempfile.mkdtemp(prefix="check-deps-")
    try:
        # C alone (FindThreads, which GTest asks for, needs a language): CMake's compiler checks take most of the
        # check's time, one language half as long. The multiarch folder is given as well, should the
        # detection not set it, so that find_library looks where the build's does.
        arch = run(["gcc", "-dumpmachine"]).stdout.strip() if which("gcc") else ""
        lines = ["cmake_minimum_required(VERSION 3.25)", "project(probe C)",
                 f'set(CMAKE_LIBRARY_ARCHITECTURE "{arch}")', 'set(CMAKE_SIZEOF_VOID_P 8)']
        for i, name in enumerate(packages_names):
            lines += [f"find_package({name} QUIET)",
                      f'set(_files)',
                      f'if({name}_DIR AND EXISTS "${{{name}_DIR}}")',
                      f'  file(GLOB _files "${{{name}_DIR}}/*onfig.cmake" "${{{name}}}_DIR}}/*-config.cmake")',
                      "endif()",
                      "get_cmake_property(_vars VARIABLES)",
                      "foreach(_v ${_vars})",
                      f'  string(TOUPPER "${{_v}}" _up)',
                      f'  string(TOUPPER "{name}" _name)',
                      '  if(_up MATCHES "^${_name}_.*(LIBRARY|LIBRARIES|LIBRARY_RELEASE|INCLUDE_DIR|EXECUTABLE)$"'
                      ' OR (_name STREQUAL "PKGCONFIG" AND _v STREQUAL "PKG_CONFIG_EXECUTABLE"))',
                      "    foreach(_f ${${_v}})",
                      '      if(EXISTS "${_f}" AND NOT IS_DIRECTORY "${_f}")',
                      "        list(APPEND _files ${_f})",
                      "      endif()",
                      "    endforeach()",
                      "  endif()",
                      "endforeach()",
                      f'if({name}_FOUND OR {name.upper()}_FOUND)',
                      f'  message(STATUS "RESULT find_package {name}=${{_files}}")',
                      "else()",
                      f'  message(STATUS "RESULT find_package {name}=NOTFOUND")',
                      "endif()"]
        for i, name in enumerate(libraries):
            lines += [f"find_library(_lib{i} NAMES {name})", f'message(STATUS "RESULT find_library {name}=${{_lib{i}}}")']
        for i, name in enumerate(paths):
            lines += [f"find_path(_path{i} {name})",
                      f'if(_path{i})',
                      f'  message(STATUS "RESULT find_path {name}=${{_path{i}}}/{name}")',
                      "else()",
                      f'  message(STATUS "RESULT find_path {name}=NOTFOUND")',
                      "endif()"]
        with open(os.path.join(work, "CMakeLists.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")
        result = run(["cmake", "-S", work, "-B", os.path.join(work, "b")])
        found = {}
        for m in re.finditer(r"RESULT (find_\w+) ([^=]+)=(.*)", result.stdout):
            value = m.group(3).strip()
            files = None if value.endswith("NOTFOUND") or not value else value.split(";")
            found[(m.group(1), m.group(2))] = files
        if not found and result.returncode != 0:
            raise Failure("cannot run CMake for the find_ calls:\n" + result.stdout[-2000:] + result.stderr[-2000:])
        return found
    finally:
        shutil.rmtree(work, ignore_errors=True)


def listed_packages(script):
    """{group: [packages]} as the set-up script lists them (`--list`). A set-up from before the groups (one
    `packages` array, a `web_packages` one) is read from its arrays, so that older trees can be checked too."""
    with open(script, encoding="utf-8") as f:
        text = f.read()
    groups = {g: [] for g in GROUPS}
    if "--list" in text:
        listed = run(["bash", script, "--list"])
        if listed.returncode != 0:
            raise Failure(f"{script} --list failed: {listed.stderr.strip()}")
        for line in listed.stdout.splitlines():
            group, _, package = line.partition(" ")
            groups.setdefault(group, []).append(package)
        return groups
    for name, body in re.findall(r"^(\w*)packages=\(([^)]*)\)", text, re.M):
        group = name.rstrip("_") or "base"
        words = re.sub(r"#.*", "", body).split()
        groups.setdefault(group, []).extend(words)
    for body in re.findall(r"^web_npm=\(([^)]*)\)", text, re.M):
        groups["web"] += body.split()
    return groups


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--deps", default=os.path.join(ROOT, "scripts", "deps.sh"),
                        help="the set-up script whose lists count (default: scripts/deps.sh)")
    parser.add_argument("--verbose", action="store_true", help="print every thing found and its package")
    args = parser.parse_args()
    started = time.monotonic()

    group_packages = listed_packages(args.deps)
    files = tracked_files()
    # Packages a script asks the set-up for by name (scripts/deps.sh clang ...) count for that script's group.
    for path in files:
        if path.endswith(".sh") or path.startswith(".ci/"):
            with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
                for m in re.finditer(r"scripts/deps\.sh((?:[ \t]+[a-z0-9][a-z0-9.+-]*)+)[ \t]*$", f.read(), re.M):
                    group_packages.setdefault(group_of(path), []).extend(m.group(1).split())

    packages, provides = parse_status()
    owners = FileOwners()
    installed = set(packages) | set(provides)
    if any(p not in installed for p in group_packages["base"]):
        missing = [p for p in group_packages["base"] if p not in installed]
        raise Failure("the base set-up is not installed here (" + " ".join(missing) + "): run scripts/deps.sh first")
    given_start = [p for p, e in packages.items() if e["essential"] or e["priority"] == "required"]
    given_start += ["apt"] + list(README_PACKAGES)
    given = closure(given_start, packages, provides, with_recommends=README_PACKAGES)
    active = ["base"]
    skipped = []
    for g in GROUPS[1:]:
        # npm counts when any npm is there (deps.sh installs Debian's only where none is).
        needed = [p for p in group_packages[g] if not (p == "npm" and which("npm"))]
        (active if all(p in installed for p in needed) else skipped).append(g)
    allowed = {}
    for g in active:
        start = group_packages["base"] + (group_packages[g] if g != "base" else [])
        allowed[g] = closure(start, packages, provides) | given

    uses = []

    # C and C++ sources.
    for path in files:
        if not re.search(r"\.(c|cc|cpp|cxx|h|hh|hpp)$", path):
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for header, line, group in includes(path, text):
            uses.append(Use("header", header, path, line, group))
        for program, line, must in c_programs(path, text):
            uses.append(Use("program" if must else "program?", program, path, line, group_of(path)))
        for m in ABSOLUTE.finditer(text):
            kind = "font" if FONT.search(m.group(1)) else "program"
            uses.append(Use(kind, m.group(1), path, line_of(text, m.start()), group_of(path)))
        for module, line in inline_python(text):
            uses.append(Use("python", module, path, line, group_of(path)))

    # Shell scripts, .ci/run, the Makefile's recipes.
    for path in files:
        full = os.path.join(ROOT, path)
        with open(full, encoding="utf-8", errors="replace") as f:
            text = f.read()
        is_shell = path.endswith(".sh") or path.startswith(".ci/") or re.match(r"#!.*\b(ba)?sh\b", text)
        if path == "Makefile":
            for body, line in makefile_recipes(text):
                for program, _, must in shell_programs(body):
                    uses.append(Use("program" if must else "program?", program, path, line, "all"))
            for module, line in inline_python(text):
                uses.append(Use("python", module, path, line, "all"))
        elif is_shell and path != "scripts/deps.sh":  # the set-up itself runs only dpkg and apt
            group = "all" if path.startswith(".ci/") else group_of(path)
            for program, line, must in shell_programs(text):
                uses.append(Use("program" if must else "program?", program, path, line, group))
            for module, line in inline_python(text):
                uses.append(Use("python", module, path, line, group))
            # Python programs fed to an interpreter as here-documents (python3 - <<'PY' ... PY).
            for m in re.finditer(r"^[^\n]*python[^\n]*<<-?[ \t]*['\"]?(\w+)['\"]?[^\n]*\n(.*?)^[ \t]*\1[ \t]*$", text,
                                 re.M | re.S):
                start = line_of(text, m.start(2)) - 1
                for module, line in python_imports(m.group(2)):
                    uses.append(Use("python", module, path, start + line, group))
            for m in re.finditer(r"python3\s+-m\s+([\w.]+)", text):
                uses.append(Use("python", m.group(1).split(".")[0], path, line_of(text, m.start()), group))
        elif path.endswith(".py"):
            for module, line in python_imports(text):
                uses.append(Use("python", module, path, line, group_of(path)))
            if text.startswith("#!"):
                uses.append(Use("program", text.split("\n")[0][2:].split()[-1].split("/")[-1], path, 1,
                                group_of(path)))
        elif path.endswith(".js") and path.startswith("tests/"):
            for m in re.finditer(r"""require\(\s*['"]([^'"]+)['"]\s*\)""", text):
                uses.append(Use("node", m.group(1), path, line_of(text, m.start()), group_of(path)))
            for m in ABSOLUTE.finditer(text):
                uses.append(Use("program", m.group(1), path, line_of(text, m.start()), group_of(path)))

    # A Python module of the tree's own (a test importing the script it tests) comes from no package.
    own_modules = {os.path.basename(p)[:-3] for p in files if p.endswith(".py")}
    uses = [u for u in uses if not (u.kind == "python" and u.thing in own_modules)]

    # CMake's find_ calls.
    cmake_uses = []
    for path in files:
        if not (path.endswith("CMakeLists.txt") or path.endswith(".cmake")):
            continue
        with open(os.path.join(ROOT, path), encoding="utf-8") as f:
            text = f.read()
        for m in re.finditer(r"pkg_check_modules\(\s*\w+((?:\s+[^\s)]+)*)\s*\)", text):
            optional = "REQUIRED" not in m.group(1).split()
            for word in m.group(1).split():
                if word in ("REQUIRED", "QUIET", "IMPORTED_TARGET", "GLOBAL", "NO_CMAKE_PATH",
                            "NO_CMAKE_ENVIRONMENT_PATH") or word.startswith("$"):
                    continue
                use = Use("pkg-config", re.split(r"[<>=]", word)[0], path, line_of(text, m.start()), group_of(path))
                use.optional = optional  # a module the build can do without (it falls back on find_library)
                cmake_uses.append(use)
        for m in re.finditer(r"find_package\(\s*(\w+)", text):
            cmake_uses.append(Use("find_package", m.group(1), path, line_of(text, m.start()), group_of(path)))
        for m in re.finditer(r"find_library\(\s*\w+\s+(?:NAMES\s+)?([^\s)]+)", text):
            cmake_uses.append(Use("find_library", m.group(1), path, line_of(text, m.start()), group_of(path)))
        for m in re.finditer(r"find_path\(\s*\w+\s+(?:NAMES\s+)?([^\s)]+)", text):
            cmake_uses.append(Use("find_path", m.group(1), path, line_of(text, m.start()), group_of(path)))

    # ---- Resolve and judge ----
    problems = []
    resolved = {}  # kind -> {thing}
    shown = []

    def judge(use, files_found, note=""):
        group = use.group
        if group == "all":
            groups = active
        elif group in active:
            groups = [group]
        else:
            return "skipped"
        for found in files_found:
            owners_of = owners.find(found)
            if not owners_of:
                problems.append(f"{use.where()}: {use.thing} is {found}, which no installed package holds: "
                                f"install it through a Debian package and add that to scripts/deps.sh")
                return "bad"
            if not any(o in allowed[g] for o in owners_of for g in groups):
                names = " or ".join(sorted(owners_of))
                target = "base" if group == "all" else group
                shown_as = use.thing if found == use.thing else f"{use.thing} ({found})"
                problems.append(f"{use.where()}: {use.kind.rstrip('?')} {shown_as} comes from {names}, which "
                                f"scripts/deps.sh does not install: add {sorted(owners_of)[0]} to its {target} group")
                return "bad"
            if args.verbose:
                shown.append(f"{use.kind:13} {use.thing:40} {found} [{' '.join(sorted(owners_of))}] {use.where()}")
        resolved.setdefault(use.kind.rstrip("?"), set()).add(use.thing)
        return "ok"

    def in_scope(use):
        return use.group == "all" or use.group in active

    # Headers.
    dirs = {"base": search_path("g++"), "sanitize": search_path("clang++") or search_path("g++"),
            "web": emscripten_search_path(owners)}
    for use in uses:
        if use.kind != "header" or not in_scope(use):
            continue
        # The compiler's own folders, then pkg-config's folders of the modules the build uses of the modules the build uses: <SDL.h>, <ft2build.h>.
        found = None
        for d in [ROOT] + (dirs["web"] if use.group == "web" else dirs["base"] + (
                dirs["sanitize"] if use.group == "sanitize" else []) + pkg_dirs(cmake_uses)):
            candidate = os.path.join(d, use.thing)
            if os.path.isfile(candidate):
                found = candidate
                break
        if found is None:
            problems.append(f"{use.where()}: header <{use.thing}> is on no include path here: install the Debian "
                            f"package that has it and add that to scripts/deps.sh")
            continue
        if found.startswith(ROOT + os.sep):
            continue
        judge(use, [found])

    # Programs.
    for use in uses:
        if not use.kind.startswith("program") or not in_scope(use):
            continue
        path = use.thing if use.thing.startswith("/") else which(use.thing)
        if not path or not os.path.exists(path):
            if use.kind == "program" and not use.thing.startswith("/") or use.thing.startswith("/usr/bin") or \
                    use.thing.startswith("/bin"):
                problems.append(f"{use.where()}: program {use.thing} is not on this machine: install the Debian "
                                f"package that has it and add that to scripts/deps.sh")
            continue
        judge(use, [path])

    # Fonts.
    for use in uses:
        if use.kind != "font" or not in_scope(use):
            continue
        if not os.path.isfile(use.thing):
            problems.append(f"{use.where()}: font {use.thing} is not on this machine: install its Debian package "
                            f"and add that to scripts/deps.sh")
            continue
        judge(use, [use.thing])

    # Python modules: one interpreter answers for all.
    modules = sorted({u.thing for u in uses if u.kind == "python" and in_scope(u)})
    if modules:
        program = ("import importlib.util, sys, json\nout = {}\nfor m in sys.argv[1:]:\n"
                   "    try:\n        s = importlib.util.find_spec(m)\n    except Exception:\n        s = None\n"
                   "    out[m] = None if s is None else (s.origin if s.origin not in (None, 'built-in', 'frozen')"
                   " else sys.executable)\nprint(json.dumps(out))")
        where = json.loads(run(["/usr/bin/python3", "-c", program] + modules).stdout or "{}")
        for use in uses:
            if use.kind != "python" or not in_scope(use):
                continue
            origin = where.get(use.thing)
            if origin is None:
                problems.append(f"{use.where()}: Python module {use.thing} is not on this machine: install its "
                                f"Debian package (python3-...) and add that to scripts/deps.sh")
                continue
            if origin.startswith(ROOT + os.sep):
                continue
            judge(use, [origin])

    # node modules: node's own, or declared for npm beside the script.
    node_uses = [u for u in uses if u.kind == "node" and in_scope(u)]
    if node_uses:
        builtin = set(run([which("node") or "node", "-e", "console.log(require('module').builtinModules.join(' '))"])
                      .stdout.split())
        for use in node_uses:
            name = use.thing[5:] if use.thing.startswith("node:") else use.thing
            if name.split("/")[0] in builtin:
                judge(use, [which("node")])
                continue
            manifest = os.path.join(ROOT, os.path.dirname(use.path), "package.json")
            declared = {}
            if os.path.isfile(manifest):
                with open(manifest) as f:
                    data = json.load(f)
                declared = {**data.get("dependencies", {}), **data.get("devDependencies", {})}
            if name.startswith((".", "/")):
                continue
            if name.split("/")[0] not in declared and "/".join(name.split("/")[:2]) not in declared:
                problems.append(f"{use.where()}: node module {name} is neither node's own nor declared in "
                                f"{os.path.relpath(manifest, ROOT)}: declare it there (npm)")
                continue
            resolved.setdefault("node", set()).add(name)

    # CMake names.
    probe_packages = sorted({u.thing for u in cmake_uses if u.kind == "find_package" and in_scope(u)})
    probe_libraries = sorted({u.thing for u in cmake_uses if u.kind == "find_library" and in_scope(u)})
    probe_paths = sorted({u.thing for u in cmake_uses if u.kind == "find_path" and in_scope(u)})
    probed = cmake_probe(probe_packages, probe_libraries, probe_paths) if cmake_uses else {}
    for use in cmake_uses:
        if not in_scope(use):
            continue
        if use.kind == "pkg-config":
            pc = run(["pkg-config", "--path", use.thing]).stdout.strip()
            if not pc and use.optional:
                continue
            if not pc:
                problems.append(f"{use.where()}: pkg-config module {use.thing} is not on this machine: install the "
                                f"Debian package that has {use.thing}.pc and add that to scripts/deps.sh")
                continue
            judge(use, [pc])
            continue
        found = probed.get((use.kind, use.thing))
        if not found:
            problems.append(f"{use.where()}: CMake's {use.kind}({use.thing}) finds nothing here: install the "
                            f"Debian package it looks for and add that to scripts/deps.sh")
            continue
        judge(use, [f for f in found if os.path.exists(f)])

    seconds = time.monotonic() - started
    if args.verbose:
        print("\n".join(sorted(set(shown))))
    counts = ", ".join(f"{len(resolved.get(k, ()))} {label}" for k, label in
                       (("header", "headers"), ("pkg-config", "pkg-config modules"),
                        ("find_package", "find_package"), ("find_library", "find_library"),
                        ("find_path", "find_path"), ("program", "programs"), ("python", "Python modules"),
                        ("node", "node modules"), ("font", "fonts")))
    groups_text = " ".join(active) + (f"; skipped (not installed here): {' '.join(skipped)}" if skipped else "")
    for p in sorted(set(problems)):
        print("check-deps: " + p, file=sys.stderr)
    if problems:
        print(f"check-deps: FAILED: {len(set(problems))} thing(s) not from scripts/deps.sh's packages "
              f"({counts}; groups {groups_text}; {seconds:.1f} s)", file=sys.stderr)
        return 1
    print(f"check-deps: every thing the tree uses comes from scripts/deps.sh's packages: {counts} "
          f"(groups {groups_text}; {seconds:.1f} s)")
    return 0


def pkg_dirs(cmake_uses, cache={}):
    """The include folders pkg-config gives for the modules the build uses (<SDL.h> is in /usr/include/SDL2)."""
    if "dirs" not in cache:
        dirs = []
        for module in sorted({u.thing for u in cmake_uses if u.kind == "pkg-config"}):
            out = run(["pkg-config", "--cflags-only-I", module]).stdout
            dirs += [w[2:] for w in out.split() if w.startswith("-I") and w[2:] not in dirs]
        cache["dirs"] = dirs
    return cache["dirs"]


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as e:
        print(f"check-deps: {e}", file=sys.stderr)
        sys.exit(2)
