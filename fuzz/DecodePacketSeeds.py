#!/usr/bin/env python3
"""Writes the generated seeds of fuzz_decode_packets into fuzz/corpus/decode_packets.

Each seed is the target's input: an options byte, a control byte (0: Ethernet, whole
frame) and the frame. dnsquestions.bin is a 34,359-byte Ethernet/IPv4/UDP frame from
port 53 whose DNS query claims 64,259 questions, each after the first a compression
pointer to the first name; dnsquestionscut.bin is the same query in a 24,000-byte frame,
its last question cut. dnsloopingname.bin is a 63,208-byte query whose second name, 3,000
labels, ends in a pointer to its own start, its further questions pointers to the first
name. (tests/decode/StockSamples.h builds the same frames.)

udpfirstfragment.bin is the first IPv4 fragment (more fragments, offset 0) of a 1,911-byte
UDP datagram from port 53, a DNS answer whose UDP length runs past the fragment.
recordlimit.bin (control 4: the frame a slice of one 100 bytes longer) is a 65,435-byte
TCP frame whose record length is 65,535, the most a record says, and whose IPv4 total
length reaches past the bytes present; recordlimitwhole.bin is a whole 65,535-byte frame
whose IPv4 total length fills it, as a tcpdump file's record holds it.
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


def ip_checksum(header):
    total = sum(struct.unpack(">10H", bytes(header)))
    total = (total & 0xFFFF) + (total >> 16)
    return ~(total + (total >> 16)) & 0xFFFF


def ipv4_frame(protocol, flags, payload, total=None):
    frame = bytearray.fromhex("00112233aabb6655443322110800")
    ip = bytearray.fromhex("450000001c460000400000000a0000010a000002")
    struct.pack_into(">H", ip, 2, total if total is not None else 20 + len(payload))
    struct.pack_into(">H", ip, 6, flags)
    ip[9] = protocol
    struct.pack_into(">H", ip, 10, ip_checksum(ip))
    return frame + ip + payload


def with_fcs(frame):
    return bytes(frame) + struct.pack("<I", zlib.crc32(bytes(frame)))


def udp_first_fragment_frame():
    dns = bytearray.fromhex("1a2b81800001000700000001076578616d706c6503636f6d0000100001")
    for letter in range(7):
        text = 255 if letter < 6 else 242
        dns += bytes.fromhex("c00c001000010000012c") + struct.pack(">HB", text + 1, text)
        dns += bytes([0x61 + letter]) * text
    dns += bytes.fromhex("0000291000000000000000")
    udp = struct.pack(">HHHH", 53, 40000, 8 + len(dns), 0) + dns
    return with_fcs(ipv4_frame(17, 0x2000, udp[:1480]))


def record_limit_frame(length, total):
    tcp = bytearray.fromhex("9c409c41000003e8000000005010faf000000000")
    tcp += bytes(range(256)) * ((length - 54) // 256 + 1)
    return bytes(ipv4_frame(6, 0, tcp[:length - 34], total))


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "decode_packets")
    for name, make, length in (("dnsquestions.bin", many_questions_dns_frame, 34359),
                               ("dnsquestionscut.bin", many_questions_dns_frame, 24000),
                               ("dnsloopingname.bin", looping_name_dns_frame, 63208)):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(b"\x00\x00" + make(length))
    for name, control, frame in (("udpfirstfragment.bin", 0, udp_first_fragment_frame()),
                                 ("recordlimit.bin", 4, record_limit_frame(65435, 65535 - 14)),
                                 ("recordlimitwhole.bin", 0, record_limit_frame(65535, 65535 - 14))):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bytes([0, control]) + frame)


if __name__ == "__main__":
    main()
