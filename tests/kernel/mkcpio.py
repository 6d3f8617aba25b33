# Writes a newc cpio archive of a folder (for an initramfs), gzip-compressed.
import gzip, os, stat, sys
root, out = sys.argv[1], sys.argv[2]
def entry(f, name, st, data=b""):
    hdr = "070701" + "".join("%08X" % v for v in [
        st.st_ino & 0xFFFFFFFF, st.st_mode, 0, 0, 1, int(st.st_mtime), len(data), 0, 0, 0, 0, len(name) + 1, 0])
    f.write(hdr.encode() + name.encode() + b"\0")
    f.write(b"\0" * ((4 - (110 + len(name) + 1) % 4) % 4))
    f.write(data)
    f.write(b"\0" * ((4 - len(data) % 4) % 4))
with gzip.open(out, "wb", compresslevel=1) as f:
    for dirpath, dirs, files in os.walk(root):
        for n in sorted(dirs) + sorted(files):
            p = os.path.join(dirpath, n)
            st = os.lstat(p)
            rel = os.path.relpath(p, root)
            data = open(p, "rb").read() if stat.S_ISREG(st.st_mode) else b""
            entry(f, rel, st, data)
    class S: st_ino = 0; st_mode = 0; st_mtime = 0
    entry(f, "TRAILER!!!", S())
