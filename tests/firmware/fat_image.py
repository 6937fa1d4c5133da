"""A blank FAT16 volume as a raw disk image without a partition table (a
"superfloppy", as many USB sticks are), and reading a file of its root
folder back, for the firmware tests that plug in a USB stick."""

import struct

SECTOR = 512
SECTORS_PER_CLUSTER = 4
RESERVED = 1
FATS = 2
ROOT_ENTRIES = 512
TOTAL_SECTORS = 32768  # 16 MiB: 8183 clusters, a FAT16 volume
FAT_SECTORS = 32
ROOT_SECTORS = ROOT_ENTRIES * 32 // SECTOR
DATA_START = RESERVED + FATS * FAT_SECTORS + ROOT_SECTORS


def make(path):
    boot = bytearray(SECTOR)
    boot[0:3] = b"\xeb\x3c\x90"
    boot[3:11] = b"SETUPTST"
    struct.pack_into("<HBHBHHBHHHII", boot, 11, SECTOR, SECTORS_PER_CLUSTER, RESERVED, FATS, ROOT_ENTRIES,
                     TOTAL_SECTORS, 0xF8, FAT_SECTORS, 32, 64, 0, 0)
    struct.pack_into("<BBBI", boot, 36, 0x80, 0, 0x29, 0x1234ABCD)
    boot[43:54] = b"STICK      "
    boot[54:62] = b"FAT16   "
    boot[510:512] = b"\x55\xaa"
    fat = bytearray(FAT_SECTORS * SECTOR)
    struct.pack_into("<HH", fat, 0, 0xFFF8, 0xFFFF)
    with open(path, "wb") as f:
        f.write(boot)
        for _ in range(FATS):
            f.write(fat)
        f.truncate(TOTAL_SECTORS * SECTOR)


def read_file(path, name):
    """The bytes of NAME.EXT (8.3, upper case) in the root folder, or None."""
    with open(path, "rb") as f:
        image = f.read()
    fat_at = RESERVED * SECTOR
    root_at = (RESERVED + FATS * FAT_SECTORS) * SECTOR
    base, _, ext = name.upper().partition(".")
    short = base.ljust(8).encode() + ext.ljust(3).encode()
    for i in range(ROOT_ENTRIES):
        entry = image[root_at + 32 * i:root_at + 32 * (i + 1)]
        if entry[0] == 0:
            break
        if entry[0] == 0xE5 or entry[11] == 0x0F or entry[:11] != short:
            continue
        cluster, size = struct.unpack_from("<HI", entry, 26)
        data = bytearray()
        while 2 <= cluster < 0xFFF8 and len(data) < size:
            at = (DATA_START + (cluster - 2) * SECTORS_PER_CLUSTER) * SECTOR
            data += image[at:at + SECTORS_PER_CLUSTER * SECTOR]
            cluster = struct.unpack_from("<H", image, fat_at + 2 * cluster)[0]
        return bytes(data[:size])
    return None
