#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/. The seeds are kept in the
repository; run this only to make them again after a format change."""
import json
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc32_mpeg2(data, crc=0xFFFFFFFF):
    for b in data:
        crc ^= b << 24
        for _ in range(8):
            crc = ((crc << 1) ^ 0x04C11DB7) if crc & 0x80000000 else (crc << 1)
            crc &= 0xFFFFFFFF
    return crc


def be32(v):
    return struct.pack(">I", v & 0xFFFFFFFF)


def text16(s):
    return s.encode().ljust(16, b"\0")[:16]


def header(cid, payload, offset, name, version, ncrc=False):
    """128-byte chunk header: id, length, offset, crc, name, version, time, extra."""
    tail = text16(name) + text16(version) + text16("2008-03-13") + bytes(64)
    length = len(tail) + len(payload)
    crc = b"NCRC" if ncrc else be32(crc32_mpeg2(tail + payload))
    return be32(cid) + be32(length) + be32(offset) + crc + tail


def chunk(cid, payload, slot, name, version, ncrc=False):
    h = header(cid, payload, slot, name, version, ncrc)
    body = h + payload
    return body + b"\xff" * (slot - len(body)) if slot else body


def small_image():
    return (chunk(0xE3000010, bytes(range(64)), 0x200, "boot", "V1.20")
            + chunk(0x03FC0100, bytes((i * 7) & 0xFF for i in range(300)), 0x200, "main", "R2.1")
            + chunk(0x04FB0100, b"cfg" * 10, 0, "config", "1", ncrc=True))


def info_reply(marker, flash_type, chunks):
    body = bytes([flash_type, 0]) + b"".join(h[:128] for h in chunks)
    words = (be32(marker)[2:] + struct.pack(">H", len(body))) if marker else struct.pack(">H", len(body))
    return words + body + be32(crc32_mpeg2(body))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def main():
    write("settings", "three_lines", b"[TRANSFER_FORMAT2]:2\r\n[Include_Boot]:0\r\n[Chunk_Masked]:E3000010,04FB0100,\r\n")
    write("settings", "zip_and_order", b"[Chunk_Masked]: 0x4fb0100,\n[Zip]:1\n[Include_Boot]:1\n[TRANSFER_FORMAT2]: 1\n")
    write("settings", "empty_list", b"[TRANSFER_FORMAT2]:1\n[Include_Boot]:-3\n[Chunk_Masked]:")
    write("settings", "empty_file", b"")
    write("settings", "double_comma", b"[TRANSFER_FORMAT2]:2\n[Include_Boot]:0\n[Chunk_Masked]:E3000010,,04FB0100,\n")

    image = small_image()
    write("image_walk", "three_chunks", image)
    write("image_walk", "cut_short", image[:0x300])
    write("image_walk", "one_ncrc_chunk", chunk(0x04FB0100, b"x" * 40, 0, "cfg", "", ncrc=True))
    # The no-checksum chunk is sent as its length + 16 bytes: a length of nearly 4 GiB must be refused.
    huge = bytearray(small_image())
    huge[0x400 + 4:0x400 + 8] = be32(0xFFFFFF00)
    write("image_walk", "huge_ncrc_length", bytes(huge))

    heads = [image[0:128], image[0x200:0x280], image[0x400:0x480]]

    # chunks.json as unpack writes it for the small image, and with the faults pack must name.
    def manifest(entries):
        return json.dumps(entries, indent=2).encode()
    names = ["boot", "main", "config"]
    places = [0, 0x200, 0x400]
    entries = [{"file": "%02d-%s.bin" % (i, names[i]), "id": "0x%08X" % struct.unpack(">I", h[:4])[0],
                "name": names[i], "version": "", "place": places[i],
                "slot": 0x200 if i < 2 else struct.unpack(">I", h[4:8])[0] + 16, "header": h.hex().upper()}
               for i, h in enumerate(heads)]
    write("manifest", "three_chunks", manifest(entries))
    write("manifest", "file_outside", manifest([dict(entries[0], file="../boot.bin")]))
    write("manifest", "id_not_headers", manifest([dict(entries[0], id="0x03FC0100")]))
    write("manifest", "wrong_types", manifest([dict(entries[0], slot="512", place=-1)]))
    write("manifest", "number_too_large", b'[{"place": 1e999}]')
    write("info_reply", "no_marker_three_chunks", info_reply(0, 5, heads))
    write("info_reply", "v21_one_chunk", info_reply(0xB721, 3, heads[:1]))
    write("info_reply", "v22_no_chunks", info_reply(0xB722, 1, []))
    write("info_reply", "bad_checksum", info_reply(0xB722, 5, heads[:2])[:-1] + b"\0")

    write("burn_report", "progress_then_finish", be32(0x100000) + b"B0512..\r\nB1024..F")
    write("burn_report", "error_report", be32(4096) + b"B0001xxE 00A000 ")
    write("burn_report", "over_and_negative", be32(1024) + b"B9999..B-001..B 12..F")

    # Dump: form byte, announced length, then packets.
    def packet(n, data, check_words, blank=False):
        out = be32(n) + be32(len(data))
        if check_words:
            def cw(v):
                return be32(crc32_mpeg2(struct.pack("<I", v)))
            out += cw(n) + cw(len(data))
        if blank:
            return out + b"BLANKPCK" + be32(crc32_mpeg2(b"BLANKPCK"))
        return out + data + be32(crc32_mpeg2(data))

    data = bytes((i * 13) & 0xFF for i in range(2500))
    for form, name in ((1, "packeted"), (3, "packeted_check_words")):
        cwords = form == 3
        stream = (packet(0, data[:1024], cwords) + packet(1, b"\xff" * 1024, cwords, blank=True)
                  + packet(0, data[:1024], cwords) + packet(2, data[2048:], cwords))
        write("dump", name, bytes([form]) + be32(len(data)) + stream)
    write("dump", "short_last_packet", bytes([1]) + be32(1027) + packet(0, data[:1024], False)
          + packet(1, data[:3], False))
    write("dump", "short_blank", bytes([1]) + be32(1029) + packet(1, b"\xff" * 5, False, blank=True)
          + packet(0, data[:1024], False))
    write("dump", "plain", bytes([0]) + be32(0x200000))

    write("port_decoders", "ftdi_and_uart",
          b"tty ttyUSB0\ndevice\nfolder\nfolder\nattr idVendor 0403\nattr idProduct 6001\nattr manufacturer FTDI\n"
          b"attr product FT232R USB UART\nattr serial A10K3LZQ\nlink usb-FTDI_FT232R_USB_UART_A10K3LZQ-if00-port0 ../../ttyUSB0\n"
          b"tty ttyS0\ndevice\ntype 4\ntty ttyS1\ndevice\ntype 0\ntty tty0\n")
    write("port_decoders", "hostile_texts",
          b"tty ttyACM0\ndevice\nattr idVendor 2341\nattr idProduct 0043\nattr product \x1b[2J\xff\xc2\x9b\n"
          b"tty ../x\ndevice\nlink bad\x07name ../../ttyACM0\n")
    write("port_decoders", "setupapi",
          b"port COM3\nfriendly USB-SERIAL CH340 (COM3)\nhwid USB\\VID_1A86&PID_7523&REV_0254\n"
          b"instance USB\\VID_1A86&PID_7523\\5&2F3B4E7&0&2\nport \nfriendly Silicon Labs CP210x (COM10)\n"
          b"hwid USB\\VID_10C4&PID_EA60\ninstance USB\\VID_10C4&PID_EA60\\0001\nport LPT1\nserialcomm COM1\n"
          b"serialcomm COM3\n")


if __name__ == "__main__":
    main()
