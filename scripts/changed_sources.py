"""What a change since a base can affect, for scripts/lint and scripts/check-includes.

As a program: python3 scripts/changed_sources.py BASE COMPILE_COMMANDS
prints the sources clang-tidy has to judge, one per line: those changed since BASE (committed,
staged, unstaged and new alike) and those including a changed header; every source when
.clang-tidy or a line setting compile flags changed, since then any file's findings can differ.
"""
import json
import re
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LINTED_DIRS = ("app/", "host/", "devserver/", "fuzz/")
# A changed line of a CMake file matching this can change how every source compiles.
FLAG_LINE = re.compile(r"compile_options|compile_definitions|include_directories|CMAKE_CXX_|CXX_STANDARD|"
                       r"compile_features|CMAKE_BUILD_TYPE", re.IGNORECASE)


def git(*args):
    return subprocess.run(["git", *args], cwd=ROOT, check=True, capture_output=True, text=True).stdout


def changed_files(base, dirs):
    # Committed since the base, staged, unstaged and new files alike.
    names = set(git("diff", "--name-only", "--diff-filter=ACMR", base).splitlines())
    names |= set(git("ls-files", "--others", "--exclude-standard").splitlines())
    return {ROOT / n for n in names if n.startswith(dirs) and n.endswith((".cpp", ".h")) and (ROOT / n).exists()}


def rules_changed(base):
    """Why every source is to be judged again, or None."""
    if git("diff", "--name-only", base, "--", ".clang-tidy").strip():
        return ".clang-tidy changed"
    cmake = [n for n in git("ls-files", "--", "CMakeLists.txt", "*/CMakeLists.txt", "cmake/*.cmake").splitlines()]
    diff = git("diff", "-U0", base, "--", *cmake) if cmake else ""
    for line in diff.splitlines():
        if line[:1] in "+-" and not line.startswith(("+++", "---")) and FLAG_LINE.search(line):
            return "compile flags changed: " + line.strip()
    return None


def includers(headers, sources):
    """Sources that include one of the headers by its rooted name or its own path."""
    wanted = set()
    for h in headers:
        rel = h.relative_to(ROOT).as_posix()
        wanted.add(rel)
        for root in ("app/", "tests/", "fuzz/"):
            if rel.startswith(root):
                wanted.add(rel[len(root):])
    hits = set()
    for src in sources:
        try:
            text = src.read_text(errors="replace")
        except OSError:
            continue
        for line in text.splitlines():
            s = line.strip()
            if s.startswith("#") and "include" in s and '"' in s and s.split('"')[1] in wanted:
                hits.add(src)
                break
    return hits


def compiled_sources(compile_commands):
    out = set()
    for e in json.loads(Path(compile_commands).read_text()):
        f = Path(e["file"])
        if not f.is_absolute():
            f = Path(e["directory"]) / f
        f = f.resolve()
        if ROOT in f.parents and f.suffix == ".cpp" and f.relative_to(ROOT).as_posix().startswith(LINTED_DIRS):
            out.add(f)
    return out


def lint_targets(base, compile_commands):
    tracked = {ROOT / n for n in git("ls-files", "--", *(d + "*.cpp" for d in LINTED_DIRS)).splitlines()}
    files = changed_files(base, LINTED_DIRS)
    sources = {f for f in files if f.suffix == ".cpp"}
    why = rules_changed(base)
    if why:
        print(f"lint: {why}; judging every source", file=sys.stderr)
        return tracked | sources
    headers = {f for f in files if f.suffix == ".h"}
    return sources | includers(headers, compiled_sources(compile_commands) & tracked)


if __name__ == "__main__":
    for path in sorted(lint_targets(sys.argv[1], sys.argv[2])):
        print(path.relative_to(ROOT).as_posix())
