#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target under OUT/<target>/, taken from the stand-in
server's seed data, the tests' literals and the message catalogues. Usage: make_seeds.py ROOT OUT"""

import hashlib
import json
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1])
OUT = pathlib.Path(sys.argv[2])

CONTENT_TYPES = 8  # fuzz/http_answer_fuzzer.cpp: the first byte picks type (mod 8), then status
STATUS_OK, STATUS_BAD_REQUEST = 0, 3


def write(target, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    folder = OUT / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def dump(value):
    text = json.dumps(value, ensure_ascii=False, separators=(",", ":"))
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        # A lone surrogate (a test's "\ud800") has no UTF-8 form: it stays a JSON escape.
        text = json.dumps(value, separators=(",", ":"))
    return text


def test_sources():
    for folder in ("tests/unit", "tests/integration"):
        yield from sorted((ROOT / folder).rglob("*.cpp"))
        yield from sorted((ROOT / folder).rglob("*.h"))


def json_literals():
    """JSON documents the tests write as raw strings."""
    for path in test_sources():
        for text in re.findall(r'R"\((.*?)\)"', path.read_text(encoding="utf-8"), re.S):
            try:
                yield json.loads(text)
            except ValueError:
                pass


def string_literals(pattern):
    regex = re.compile(pattern)
    for path in test_sources():
        for text in re.findall(r'"((?:[^"\\\n]|\\.)*)"', path.read_text(encoding="utf-8")):
            if regex.search(text):
                try:
                    yield text.encode("utf-8").decode("unicode_escape").encode("latin-1").decode("utf-8", "replace")
                except UnicodeError:
                    pass  # a C++ escape Python reads otherwise (\u beyond Latin-1): not a seed


seed = json.loads((ROOT / "devserver/seed/seed.json").read_text(encoding="utf-8"))
documents = [record for records in seed.values() for record in records]
documents += [records for records in seed.values()]
documents += list(json_literals())

# Entity readers and answers.
for doc in documents:
    write("entity_json", dump(doc))
    for status in (STATUS_OK,):
        write("http_answer", bytes([status * CONTENT_TYPES]) + dump({"data": doc}).encode())
    write("http_answer", bytes([0]) + dump(doc).encode())
write("http_answer", bytes([STATUS_BAD_REQUEST * CONTENT_TYPES]) + dump({"error": "Chat not found"}).encode())
write("http_answer", bytes([STATUS_BAD_REQUEST * CONTENT_TYPES + 4]) + b"Bad Gateway")
write("http_answer", bytes([0]) + dump({"data": None}).encode())

# Socket frames, one per event the fold handles, from the seed records.
frames = []
for message in seed["messages"]:
    as_text = dict(message, id=str(message["id"]), chat_id=str(message["chat_id"]))
    for kind in ("new_message", "update_message", "message_pinned"):
        frames.append({"type": kind, "data": as_text})
    frames.append({"type": "delete_message", "data": {"message_id": message["id"]}})
    frames.append({"type": "message_reaction", "data": {"message_id": message["id"], "emoji": "👍"}})
for chat in seed["chats"]:
    frames.append({"type": "chat_created", "data": chat})
    frames.append({"type": "chat_updated", "data": {"chat_id": chat["id"]}})
    frames.append({"type": "chat_info_updated", "data": {"id": str(chat["id"])}})
    frames.append({"type": "chat_deleted", "data": {"id": str(chat["id"])}})
    frames.append({"type": "chat_cleared", "data": {"chat_id": chat["id"]}})
for point in seed["points"]:
    for kind in ("point_created", "point_updated"):
        frames.append({"type": kind, "data": point})
    frames.append({"type": "point_deleted", "data": {"point_id": point["id"]}})
    frames.append({"type": "point_favorite_added", "data": {"point_id": point["id"], "favorites_count": 3}})
    frames.append({"type": "point_favorite_removed", "data": {"id": str(point["id"])}})
frames += [
    {"type": "balance_update", "data": {"balance": 12.5}},
    {"type": "balance_update", "data": {"balance": "15"}},
    {"type": "new_encrypted_message", "data": {"chat_id": 3, "sender_id": 2, "ciphertext": "AAAA"}},
    {"type": "force_logout", "data": {}},
    {"type": None, "data": {}},
    {"data": {"id": 1}},
    {"type": "new_message"},
]
frames += [doc for doc in documents if isinstance(doc, dict) and "type" in doc and "data" in doc]
for frame in frames:
    write("socket_frame", dump(frame))
    write("sync_fold", dump(frame))

# Times: the seed data's and the tests'.
times = set(string_literals(r"^[+-]?\d{4,6}-\d\d"))
times |= {v for record in documents if isinstance(record, dict) for v in record.values()
          if isinstance(v, str) and re.match(r"^\d{4}-\d\d-\d\d", v)}
times |= {"2024-10-06T02:15:00", "2024-04-07T01:45:00", "2024-04-07T01:45:00Z", "+275760-09-13T00:00:00.000Z",
          "-271821-04-20T00:00:00.000Z", "2024-02-29 10:00:00.123456+05:30", "20240101T000000Z"}
for text in times:
    write("date_time", text)

# Links: the tests', and one of each form the classifier knows.
links = set(string_literals(r"^(zelmo|https?):"))
links |= {"zelmo://alice", "zelmo://oldtown/123e4567-e89b-12d3-a456-426614174000", "zelmo://referral/abc_DEF-1",
          "zelmo://email-verified", "https://zelmo.example/l/oldtown/123e4567-e89b-12d3-a456-426614174000",
          "https://zelmo.example/l/alice", "https://zelmo.example/alice", "/chats/1/info/territory-management",
          "/l/a%2Fb/x", "/referral/t0k3n"}
for link in links:
    write("deep_link", link)

# Catalogues: each language's own file, its code's position first.
codes = sorted(p.stem.split("_", 1)[1] for p in (ROOT / "app/texts/intl").glob("messages_*.json"))
for index, code in enumerate(codes):
    write("catalogue", bytes([index]) + (ROOT / f"app/texts/intl/messages_{code}.json").read_bytes())
