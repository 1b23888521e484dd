#!/usr/bin/env python3
"""Writes the generated seeds of fuzz_decode_packets into fuzz/corpus/decode_packets.

Each seed is the target's input: an options byte, a control byte (0: Ethernet, whole
frame) and the frame. dnsquestions.bin is a 34,359-byte Ethernet/IPv4/UDP frame from
port 53 whose DNS query claims 64,259 questions, each after the first a compression
pointer to the first name; dnsquestionscut.bin is the same query in a 24,000-byte frame,
its last question cut. dnsloopingname.bin is a 63,208-byte query whose second name, 3,000
labels, ends in a pointer to its own start, its further questions pointers to the first
name. (tests/decode/StockSamples.h builds the same frames.)
"""
import os
import struct
import zlib

FIRST_NAME = bytes.fromhex("03777777046d61696c036575780477657374076578616d706c6503636f6d00")


def dns_query_frame(questions, length):
    frame = bytearray.fromhex("00112233aabb6655443322110800")
    frame += bytes.fromhex("450000001c46400040110000c0a80101c0a8010a")
    frame += bytes.fromhex("0035c73800000000")
    frame += bytes.fromhex("1a2b0100fb03000000000000")
    frame += questions
    while len(frame) < length - 4:
        frame += bytes.fromhex("c00c00010001")
    del frame[length - 4:]
    ip = len(frame) - 14
    struct.pack_into(">H", frame, 16, ip)
    struct.pack_into(">H", frame, 38, ip - 20)
    total = sum(struct.unpack(">10H", bytes(frame[14:34])))
    total = (total & 0xFFFF) + (total >> 16)
    total = ~(total + (total >> 16)) & 0xFFFF
    struct.pack_into(">H", frame, 24, total)
    frame += struct.pack("<I", zlib.crc32(bytes(frame)))
    return bytes(frame)


def many_questions_dns_frame(length):
    return dns_query_frame(FIRST_NAME + bytes.fromhex("00010001"), length)


def looping_name_dns_frame(length):
    questions = FIRST_NAME + bytes.fromhex("00010001") + b"\x02xx" + b"\x01x" * 2999 + bytes.fromhex("c02f00010001")
    return dns_query_frame(questions, length)


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "decode_packets")
    for name, make, length in (("dnsquestions.bin", many_questions_dns_frame, 34359),
                               ("dnsquestionscut.bin", many_questions_dns_frame, 24000),
                               ("dnsloopingname.bin", looping_name_dns_frame, 63208)):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(b"\x00\x00" + make(length))


if __name__ == "__main__":
    main()
