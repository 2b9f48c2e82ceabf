#!/usr/bin/env python3
"""A TCP relay that hands the server's bytes to the client in bursts: what the server sends is held
and passed on every BURST_MS milliseconds at once, as a slow or shared link delivers a big answer.
The client's bytes go straight through. Prints "relay on PORT" once it listens.

    burst_relay.py UPSTREAM_PORT [BURST_MS]      # listens on 127.0.0.1, a free port
"""
import asyncio
import sys

UPSTREAM = int(sys.argv[1])
BURST = (int(sys.argv[2]) if len(sys.argv) > 2 else 250) / 1000


async def straight(reader, writer):
    try:
        while data := await reader.read(65536):
            writer.write(data)
            await writer.drain()
    finally:
        writer.close()


async def bursty(reader, writer):
    held = bytearray()
    done = False

    async def fill():
        nonlocal done
        while data := await reader.read(65536):
            held.extend(data)
        done = True

    filling = asyncio.ensure_future(fill())
    try:
        while not (done and not held):
            await asyncio.sleep(BURST)
            if held:
                writer.write(bytes(held))
                held.clear()
                await writer.drain()
    finally:
        filling.cancel()
        writer.close()


async def serve(client_reader, client_writer):
    try:
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", UPSTREAM)
    except OSError:
        client_writer.close()
        return
    await asyncio.gather(straight(client_reader, server_writer), bursty(server_reader, client_writer),
                         return_exceptions=True)


async def main():
    server = await asyncio.start_server(serve, "127.0.0.1", 0)
    print("relay on", server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


asyncio.run(main())
