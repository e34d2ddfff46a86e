#!/usr/bin/env python3
"""Writes the seed inputs of cpuid_report_fuzz (cpuid_seeds/) and
volume_path_fuzz (volume_seeds/). The processors are made up by hand, each
for the decoding cases it names; run again after changing one.

    python3 tests/fuzz/make_seeds.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
EXT = 0x80000000


def text_regs(text, count):
    """`count` registers holding `text`, least significant byte first."""
    data = text.ljust(4 * count, b"\0")[: 4 * count]
    return list(struct.unpack("<%dI" % count, data))


def leaf(number, eax=0, ebx=0, ecx=0, edx=0):
    if number == 0x40000000:
        selector = 0xFE
    elif number >= EXT:
        selector = 0x80 + (number - EXT)
    else:
        selector = number
    assert selector <= 0xFE
    return struct.pack("<B4I", selector, eax, ebx, ecx, edx)


def vendor(number_of_leaves, text):
    ebx, edx, ecx = text_regs(text, 3)
    return leaf(0, number_of_leaves, ebx, ecx, edx)


def brand(text):
    regs = text_regs(text, 12)
    return b"".join(leaf(EXT + 2 + i, *regs[4 * i : 4 * i + 4]) for i in range(3))


NO_CPUID = struct.pack("<B4I", 0xFF, 0, 0, 0, 0)

CPUID_SEEDS = {
    # A desktop processor of 2012 or so, made up: 13 basic leaves, leaf 2
    # with known and unknown bytes in every register, extended leaves to 8.
    "desktop": vendor(13, b"GenuineIntel")
    + leaf(1, 0x000306A9, 0x00100800, 0x7FBAE3FF, 0xBFEBFBFF)
    + leaf(2, 0x76035A01, 0x00F0B2FF, 0x00000000, 0x00CA0000)
    + leaf(EXT, EXT + 8)
    + leaf(EXT + 1, 0, 0, 0x00000001, 0x28100800)
    + brand(b"        Intel(R) Core(TM) i7-3770 CPU @ 3.40GHz")
    + leaf(EXT + 6, 0, 0, 0x01006040, 0),
    # A guest: the hypervisor bit and its vendor, leaf 2 with bit 31 set in
    # EBX and EDX (those bytes say nothing), every category filled.
    "guest": vendor(7, b"AuthenticAMD")
    + leaf(1, 0x00830F10, 0x00040800, 0xFED83203, 0x178BFBFF)
    + leaf(2, 0x2C300301, 0x80F05A59, 0x7D80667A, 0x805B0E4F)
    + leaf(0x40000000, 0x40000001, *text_regs(b"KVMKVMKVM", 3))
    + leaf(EXT, EXT + 0x1F)
    + leaf(EXT + 1, 0, 0, 0x00000121, 0x2C100800)
    + brand(b"AMD EPYC Processor")
    + leaf(EXT + 6, 0, 0, 0x02006140, 0),
    # No zero byte anywhere in the vendor, hypervisor and brand registers,
    # line ends and bytes above 0x7F among them.
    "unterminated": vendor(2, b"Ab\ncd\xff\x7fEfgh\t")
    + leaf(1, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
    + leaf(2, 0x40FFFE01, 0x71727076, 0xF1C0BAB1, 0x50B0CA01)
    + leaf(0x40000000, 0, *text_regs(b"\x01\x02\n\rhyper\x80\x90\xa0\xb0", 3))
    + leaf(EXT, EXT + 4)
    + brand(bytes(range(0x21, 0x21 + 48))),
    # Highest leaves with the top bit set: no basic dump line at all, and
    # the extended count from the low 14 bits only (1 here).
    "top_bits": vendor(0xFFFFFFFF, b"GenuineIntel")
    + leaf(1, 0x00000F07, 0x0008080A, 0, 0x3FEBF9FF)
    + leaf(EXT, 0xC0004001),
    # Highest leaves beyond the tables: 120 basic leaves (119 dumped) and an
    # extended count of 0x3FFF (119 dumped); leaves past the clamp exist.
    "clamped": vendor(120, b"CentaurHauls")
    + leaf(1, 0x000006F2, 0, 0x80000000, 0)
    + leaf(119, 0x119, 0x119, 0x119, 0x119)
    + leaf(120, 0x120, 0x120, 0x120, 0x120)
    + leaf(127, 0x127, 0x127, 0x127, 0x127)
    + leaf(EXT, 0xFFFFFFFF)
    + leaf(EXT + 119, 1, 2, 3, 4)
    + leaf(EXT + 125, 5, 6, 7, 8),
    # Three basic leaves: the warning; leaf 2 needing two queries (no cache
    # section); the extended leaf exactly 0x80000006.
    "three_leaves": vendor(3, b"GenuineIntel")
    + leaf(1, 0x00000F12, 0x00010808, 0, 0x3FEBFBFF)
    + leaf(2, 0x665B5002, 0, 0, 0x007A7000)
    + leaf(EXT, EXT + 6)
    + leaf(EXT + 6, 0, 0, 0xFFFFFFFF, 0),
    # Leaf 2 with count 1 and bit 31 set in every register.
    "leaf2_all_skipped": vendor(2, b"GenuineIntel")
    + leaf(2, 0x80FFFF01, 0x80FFFFFF, 0x80304040, 0xFFFFFFFF)
    + leaf(EXT, EXT + 1),
    # An extended count of 0 with a highest leaf far above 0x80000006: the
    # later sections read entries that were never queried.
    "unqueried": vendor(0, b"")
    + leaf(1, 0x12345678, 0x9ABCDEF0, 0xFFFF0000, 0x0000FFFF)
    + leaf(EXT, 0x80004000)
    + leaf(EXT + 6, 0, 0, 0x12345678, 0),
    # Bits 14-30 set and bit 31 clear: the largest positive basic leaf
    # (119 dumped), and a highest extended leaf below 0x80000001 that still
    # dumps 120 extended lines but decodes no extended section.
    "bit31_clear": vendor(0x7FFFFFFF, b"GenuineIntel")
    + leaf(1, 0x000906EA, 0x00100800, 0x7FFAFBFF, 0xBFEBFBFF)
    + leaf(EXT, 0x7FFFFFFF)
    + leaf(EXT + 4, 0x41414141, 0x41414141, 0x41414141, 0x41414141),
    "no_cpuid": NO_CPUID,
}

# Base directory, options, current directory, zero, X. Bases: 0 the
# fuzzer's own directory, 1 "/", 2 "/proc/self", 3 "/sys/dev/block",
# 4 "/dev", 5 "/dev/shm", 6 the ext4 volume, 7 the btrfs volume, 8 a tmpfs
# whose mount source names the ext4 volume's device.
NO_BUFFERING, OVERLAPPED, SEQUENTIAL, WRITE, NO_READ, CREATE_NEW, PROBE = (
    1, 2, 4, 8, 16, 32, 64)


def volume(base, options, x=b"", cwd=b""):
    return bytes([base, options]) + cwd + b"\0" + x


VOLUME_SEEDS = {
    "probe_own": volume(0, NO_BUFFERING | PROBE),
    "probe_root": volume(1, NO_BUFFERING | PROBE),
    "probe_ext4": volume(6, NO_BUFFERING | PROBE),
    "probe_btrfs": volume(7, NO_BUFFERING | PROBE),
    "btrfs_subvolume": volume(7, NO_BUFFERING, b"sub"),
    "probe_decoy": volume(8, NO_BUFFERING | PROBE),
    "btrfs_subvolume_probe": volume(7, NO_BUFFERING | PROBE, cwd=b"sub"),
    "ext4_file": volume(6, NO_BUFFERING, b"file"),
    "ext4_dir_overlapped": volume(6, NO_BUFFERING | OVERLAPPED, b"dir/.."),
    "ext4_lost_found": volume(6, SEQUENTIAL, b"lost+found"),
    "ext4_write": volume(6, NO_BUFFERING | WRITE, b"."),
    "ext4_write_only": volume(6, WRITE | NO_READ, b"."),
    "ext4_no_access": volume(6, NO_READ | OVERLAPPED, b"."),
    "ext4_create_new": volume(6, CREATE_NEW, b"."),
    "empty": volume(0, 0),
    "through_link": volume(0, NO_BUFFERING, b"to-volume0/dir"),
    "through_link_btrfs": volume(0, NO_BUFFERING, b"to-volume1/sub"),
    "fifo": volume(0, NO_BUFFERING, b"fifo"),
    "link_to_fifo": volume(0, 0, b"to-fifo"),
    "link_loop": volume(0, 0, b"loop"),
    "dangling": volume(0, 0, b"dangling"),
    "dev_null": volume(0, 0, b"to-null"),
    "backslash": volume(0, PROBE, cwd=b"back\\slash"),
    "not_a_dir": volume(0, 0, b"file/x"),
    "closed": volume(0, 0, b"closed/.", cwd=b"closed"),
    "proc": volume(2, 0, b"fd/0"),
    "proc_mounts": volume(0, 0, b"self/mountinfo", cwd=b"/proc"),
    "sysfs": volume(3, 0, b"7:0"),
    "dev_loop": volume(4, NO_BUFFERING, b"loop0"),
    "shm": volume(5, PROBE),
    "volume_prefix_twice": volume(0, 0, b"\\\\.\\/"),
    "long_name": volume(0, 0, b"a" * 300),
    "long_path": volume(0, 0, b"dir/" * 120),
}


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        os.remove(os.path.join(path, name))
    for name, data in seeds.items():
        with open(os.path.join(path, name), "wb") as f:
            f.write(data)


write("cpuid_seeds", CPUID_SEEDS)
write("volume_seeds", VOLUME_SEEDS)
