"""Results of scripts/check-includes and scripts/lint kept by content, outside the clone, so a
second run on the same machine judges only what changed.

An entry is written only for a file that passed, under a key made of the check's salt (the tool's
version, its rules, these scripts), the file's compile flags and its own text; it lists every
file the compiler read for it (the dependency list of a syntax-only compile) with a digest: the
text for files of the tree, size and time for the system's. A later run takes the entry only
when all of them still read the same, so a changed header, flag, rule or tool judges the file
again. The cache cannot make a check pass that would fail: it only skips files whose every input
is the same as when they passed. (Like any dependency list, it cannot see a header that would now
shadow one found further along the include path: CI starts with no cache.)

ZELMO_CHECK_CACHE: the folder (default $XDG_CACHE_HOME/zelmo-checks, else ~/.cache/zelmo-checks);
"off" keeps and reads nothing.
"""
import hashlib
import json
import os
import shlex
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent


def _folder():
    env = os.environ.get("ZELMO_CHECK_CACHE")
    if env == "off":
        return None
    if env:
        return Path(env)
    try:
        return Path(os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "zelmo-checks"
    except RuntimeError:  # no home folder
        return None


def _h(*parts):
    d = hashlib.sha256()
    for p in parts:
        d.update(p if isinstance(p, bytes) else str(p).encode())
        d.update(b"\0")
    return d.hexdigest()


def _rooted(text):
    # Clones of one tree share results: their own folder reads the same in every key.
    return text.replace(str(ROOT), "@")


def tool_version(argv0):
    r = subprocess.run([argv0, "--version"], capture_output=True, text=True)
    return r.stdout + r.stderr


def command_args(entry):
    return entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])


def own_scripts(*names):
    return [(ROOT / "scripts" / n).read_bytes() for n in ("check_cache.py", *names)]


class Cache:
    def __init__(self, kind, salt):
        folder = _folder()
        self.dir = folder / kind if folder else None
        self.salt = _h(kind, *salt)
        self._digests = {}
        self.hits = 0
        if self.dir:
            try:
                self._prune()
            except OSError as e:
                # A folder that cannot be written keeps nothing: every file is judged, as with "off".
                print(f"check cache: {self.dir} cannot be used ({e}); judging every file", file=sys.stderr)
                self.dir = None

    def _prune(self):
        # Entries unused for two weeks go, looked for at most once a day.
        mark = self.dir / "pruned"
        now = time.time()
        try:
            if now - mark.stat().st_mtime < 86400:
                return
        except OSError:
            pass
        self.dir.mkdir(parents=True, exist_ok=True)
        mark.touch()
        for entry in self.dir.glob("??/*"):
            try:
                if now - entry.stat().st_mtime > 14 * 86400:
                    entry.unlink()
            except OSError:
                pass

    def key(self, path, flags, text=None):
        """A file's key: its flags and its own text (text: what is compiled, when not the file)."""
        body = _rooted(text).encode() if text is not None else Path(path).read_bytes()
        return _h(self.salt, _rooted(" ".join(flags)), _rooted(str(path)), body)

    def _digest(self, dep):
        if dep not in self._digests:
            p = Path(dep)
            try:
                if ROOT in p.parents:
                    self._digests[dep] = _h(p.read_bytes())
                else:
                    st = p.stat()
                    self._digests[dep] = f"{st.st_size}:{st.st_mtime_ns}"
            except OSError:
                self._digests[dep] = "gone"
        return self._digests[dep]

    def _entry(self, key):
        return self.dir / key[:2] / key

    def passed(self, key):
        """Whether this key passed before with every file it read unchanged since."""
        if self.dir is None:
            return False
        try:
            deps = json.loads(self._entry(key).read_text())
        except (OSError, ValueError):
            return False
        for rel, digest in deps:
            dep = rel.replace("@", str(ROOT), 1) if rel.startswith("@") else rel
            if self._digest(dep) != digest:
                return False
        self.hits += 1
        try:
            os.utime(self._entry(key))
        except OSError:
            pass
        return True

    def keep(self, key, deps):
        """Notes that key passed having read deps (paths as the compiler named them)."""
        if self.dir is None:
            return
        entry = []
        for d in sorted(set(deps)):
            p = os.path.normpath(d)
            digest = self._digest(p)
            if digest == "gone":
                return
            entry.append([_rooted(p) if p.startswith(str(ROOT) + os.sep) else p, digest])
        target = self._entry(key)
        try:
            target.parent.mkdir(parents=True, exist_ok=True)
            fd, tmp = tempfile.mkstemp(dir=target.parent)
            with os.fdopen(fd, "w") as f:
                json.dump(entry, f)
            os.replace(tmp, target)
        except OSError:
            pass  # not kept: the file is judged again next time


def read_depfile(path, cwd):
    """The files a make-style dependency file names after its target."""
    text = Path(path).read_text().replace("\\\n", " ")
    _, _, deps = text.partition(": ")
    return [d if os.path.isabs(d) else os.path.join(cwd, d) for d in deps.split() if d != "-"]


def compile_only(entry):
    """The build's command for entry without its source, object or dependency file (nor a launcher
    such as ccache): every flag the build gives the file, to which a caller adds what to do."""
    args = command_args(entry)
    while args and not os.path.basename(args[0]).startswith(("c++", "g++", "clang", "gcc", "cc")):
        args = args[1:]
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif a not in ("-c", "-MD", "-MMD") and a != entry["file"]:
            out.append(a)
    return out


def lint_command(entry):
    """The build's command as clang-tidy reads it: clang does not know g++'s -fcoroutines."""
    return [a for a in command_args(entry) if a != "-fcoroutines"]


def lint_key(cache, entry, path):
    return cache.key(path, [entry["directory"], *lint_command(entry)])


def lint_cache():
    return Cache("lint", [tool_version("clang-tidy"), (ROOT / ".clang-tidy").read_bytes(),
                          *own_scripts("lint")])


def _entries(db):
    out = {}
    for e in json.loads(Path(db).read_text()):
        f = Path(e["file"]) if os.path.isabs(e["file"]) else Path(e["directory"]) / e["file"]
        out[str(f.resolve())] = e
    return out


def _lint_todo(state, db, files):
    """Prints the files lint has to judge; notes their keys in state for _lint_keep."""
    cache, entries, keys = lint_cache(), _entries(db), {}
    for f in files:
        path = str(Path(f).resolve())
        key = lint_key(cache, entries[path], path)
        if not cache.passed(key):
            keys[path] = key
            print(f)
    Path(state).write_text(json.dumps(keys))


def _lint_keep(state, db):
    """Notes the files of state as passed, with what each reads (a syntax-only preprocessing)."""
    from concurrent.futures import ThreadPoolExecutor
    cache, entries = lint_cache(), _entries(db)
    keys = json.loads(Path(state).read_text())

    def deps(path):
        e = entries[path]
        r = subprocess.run(compile_only(e) + ["-M", e["file"]], cwd=e["directory"], capture_output=True, text=True)
        if r.returncode == 0:
            _, _, names = r.stdout.replace("\\\n", " ").partition(": ")
            cache.keep(keys[path], [n if os.path.isabs(n) else os.path.join(e["directory"], n)
                                    for n in names.split()])

    with ThreadPoolExecutor(max_workers=len(os.sched_getaffinity(0))) as pool:
        list(pool.map(deps, keys))


def _format_cache():
    return Cache("format", [tool_version("clang-format"), (ROOT / ".clang-format").read_bytes(),
                            *own_scripts("check-format")])


def _format_todo(state):
    """Reads NUL-separated files on stdin; writes those not laid out before to stdout the same way."""
    cache, keys = _format_cache(), {}
    for f in sys.stdin.read().split("\0"):
        if f and os.path.isfile(f):
            key = cache.key(ROOT / f, [])
            if not cache.passed(key):
                keys[f] = key
                sys.stdout.write(f + "\0")
    Path(state).write_text(json.dumps(keys))


def _format_keep(state):
    cache = _format_cache()
    for f, key in json.loads(Path(state).read_text()).items():
        cache.keep(key, [str(ROOT / f)])


if __name__ == "__main__":
    if sys.argv[1] == "lint-db":
        out = []
        for e in json.loads(Path(sys.argv[2]).read_text()):
            args = lint_command(e)
            e.pop("command", None)
            out.append({**e, "arguments": args})
        Path(sys.argv[3]).write_text(json.dumps(out, indent=1))
    elif sys.argv[1] == "format-todo":
        _format_todo(sys.argv[2])
    elif sys.argv[1] == "format-keep":
        _format_keep(sys.argv[2])
    elif sys.argv[1] == "lint-todo":
        _lint_todo(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif sys.argv[1] == "lint-keep":
        _lint_keep(sys.argv[2], sys.argv[3])
