/* The floor of `parcellon-cli cut` (bench/cut_vs_floor.sh): a plain program that reads an
 * uncompressed bottom-up bitmap file once and writes the section bitmaps of a COLUMNS x ROWS
 * grid straight from its buffer, with the cut's layout (20-pixel overlaps on inner edges) and
 * file names, and no GIF at all. Each file is made durable as the cut's safe replace makes
 * it: written under a temporary name, fsynced, renamed over its target, then the folder
 * fsynced. Nothing else is done, so its time is the machine's: one read, the copies, the
 * writes and the syncs.
 *
 *   cut_floor PICTURE.bmp [COLUMNS ROWS]
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

/* Loads the whole picture into one buffer, checks its header and cuts it without building any
   section image in memory. For each grid cell, main fills a header and a list of iovec pieces that
   point into that buffer, one per pixel row plus padding, and WriteAll hands the list to the
   kernel. The buffer therefore has to outlive the last write, and the same piece list is refilled
   for each section. A failed system call or allocation ends the program through Fail, so the steps
   after it can assume success. */
enum { kOverlap = 20, kHeaderBytes = 54 };

/* Exits with status 1 and never returns, which is why callers have no recovery path; usage and
   grid errors return 2 instead. */
static void Fail(const char* what, const char* name) {
    fprintf(stderr, "cut_floor: %s %s: %s\n", what, name, strerror(errno));
    exit(1);
}

static uint32_t U32(const uint8_t* p) {
    /* The casts come before the shifts so that a top byte of 128 or more is not shifted into the
       sign bit of an int. Assembling byte by byte also makes the result independent of the host's
       byte order and of alignment. */
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (8 * i));
}

/* Rounds a row up to a multiple of four bytes, as bitmap files require: 21 pixels at 24 bits are
   504 bits, (504 + 31) / 32 = 16 words, so 64 bytes for 63 of pixels. */
static size_t RowBytes(int64_t width, int bits) { return (size_t)(((width * bits + 31) / 32) * 4); }

/* Everything written in one gathered call where the system allows, as few calls as it takes. */
static void WriteAll(int fd, struct iovec* pieces, size_t count, const char* name) {
    while (count > 0) {
        /* writev rejects more than IOV_MAX pieces, so a tall section takes several calls. */
        const int batch = count > IOV_MAX ? IOV_MAX : (int)count;
        ssize_t done = writev(fd, pieces, batch);
        if (done < 0) {
            if (errno == EINTR) continue;
            Fail("cannot write", name);
        }
        /* A write may stop anywhere, even inside a piece. With pieces of 54 and 63 bytes and 100
           written, the first is dropped, 46 bytes remain, and the second is moved on by 46 with 17
           left to write. This alters the caller's array. */
        while (count > 0 && (size_t)done >= pieces->iov_len) {
            done -= (ssize_t)pieces->iov_len;
            ++pieces;
            --count;
        }
        if (count > 0) {
            pieces->iov_base = (uint8_t*)pieces->iov_base + done;
            pieces->iov_len -= (size_t)done;
        }
    }
}

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        fprintf(stderr, "usage: cut_floor PICTURE.bmp [COLUMNS ROWS]\n");
        return 2;
    }
    const char* path = argv[1];
    const int columns = argc == 4 ? atoi(argv[2]) : 2;
    const int rows = argc == 4 ? atoi(argv[3]) : 3;
    /* Each section is named by one letter, a to z, hence at most 26. */
    if (columns < 1 || rows < 1 || columns * rows > 26) {
        fprintf(stderr, "cut_floor: bad grid\n");
        return 2;
    }

    const int in = open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail("cannot open", path);
    struct stat facts;
    if (fstat(in, &facts) != 0) Fail("cannot stat", path);
    const size_t size = (size_t)facts.st_size;
    uint8_t* bytes = malloc(size);
    if (bytes == NULL) Fail("no memory for", path);
    /* read may deliver less than asked for, so it repeats until the size reported by fstat is
       reached. */
    for (size_t got = 0; got < size;) {
        const ssize_t n = read(in, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail("cannot read", path);
        got += (size_t)n;
    }
    close(in);

    if (size < kHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M') {
        fprintf(stderr, "cut_floor: %s is no bitmap file\n", path);
        return 1;
    }
    const uint32_t offset = U32(bytes + 10);
    const int32_t width = (int32_t)U32(bytes + 18);
    const int32_t height = (int32_t)U32(bytes + 22);
    const int bits = bytes[28] | bytes[29] << 8;
    /* A negative height marks a top-down bitmap, which the row arithmetic below does not handle,
       so it is refused here along with compressed files. */
    if (U32(bytes + 14) < 40 || U32(bytes + 30) != 0 || width <= 0 || height <= 0 ||
        (bits != 24 && bits != 32)) {
        fprintf(stderr, "cut_floor: %s is not an uncompressed bottom-up 24/32-bit bitmap\n", path);
        return 1;
    }
    const size_t stride = RowBytes(width, bits);
    const size_t pixelBytes = (size_t)bits / 8;
    /* Dividing the available bytes by the stride avoids a product of height and stride that could
       overflow. */
    if (offset > size || (size - offset) / stride < (size_t)height) {
        fprintf(stderr, "cut_floor: %s is truncated\n", path);
        return 1;
    }

    /* The folder and stem of the section names: photo.bmp gives photo_a.bmp ... */
    char folder[PATH_MAX];
    const char* slash = strrchr(path, '/');
    if (slash == NULL) {
        strcpy(folder, ".");
    } else {
        snprintf(folder, sizeof folder, "%.*s", (int)(slash - path), path);
        /* For a picture directly in the root, such as /photo.bmp, nothing precedes the slash. */
        if (folder[0] == '\0') strcpy(folder, "/");
    }
    const char* dot = strrchr(path, '.');
    /* Only a dot after the last slash starts an extension: dir.v1/photo keeps its full length as
       stem. */
    const int stemLength = dot != NULL && (slash == NULL || dot > slash) ? (int)(dot - path)
                                                                         : (int)strlen(path);
    /* Kept open for the whole run, since each rename is made durable by syncing this descriptor. */
    const int folderFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) Fail("cannot open", folder);

    /* Integer division: with width 101 and 2 columns w is 50, and the last pixel column belongs to
       no section. Rows behave alike. */
    const int64_t w = width / columns;
    const int64_t h = height / rows;
    /* The worst case is a section with overlap above and below, each row needing a pixel piece and
       a padding piece, plus one piece for the header. */
    const size_t pieceCount = 2 * ((size_t)h + 2 * kOverlap) + 1;
    struct iovec* pieces = malloc(pieceCount * sizeof *pieces);
    static const uint8_t kZeros[4] = {0};
    if (pieces == NULL) Fail("no memory for", path);
    int letter = 0;
    for (int i = 1; i <= rows; ++i) {
        for (int j = 1; j <= columns; ++j, ++letter) {
            /* The bounds are half-open. With width 100 and 2 columns, the sections span 0 to 70
               and 30 to 100, so neighbours share 40 pixels. */
            const int64_t left = (j - 1) * w - (j != 1 ? kOverlap : 0);
            const int64_t right = j * w + (j != columns ? kOverlap : 0);
            const int64_t top = (i - 1) * h - (i != 1 ? kOverlap : 0);
            const int64_t bottom = i * h + (i != rows ? kOverlap : 0);
            const int64_t sectionWidth = right - left;
            const int64_t sectionHeight = bottom - top;
            const size_t rowBytes = (size_t)sectionWidth * pixelBytes;
            const size_t sectionStride = RowBytes(sectionWidth, bits);
            const size_t imageBytes = sectionStride * (size_t)sectionHeight;

            /* The initializer zeroes the remaining bytes, so fields not set below, compression
               among them, stay 0. */
            uint8_t header[kHeaderBytes] = {'B', 'M'};
            Put32(header + 2, (uint32_t)(kHeaderBytes + imageBytes));
            Put32(header + 10, kHeaderBytes);
            Put32(header + 14, 40);
            Put32(header + 18, (uint32_t)sectionWidth);
            Put32(header + 22, (uint32_t)sectionHeight);
            header[26] = 1;
            header[28] = (uint8_t)bits;
            Put32(header + 34, (uint32_t)imageBytes);
            memcpy(header + 38, bytes + 38, 8); /* the picture's resolution */

            size_t count = 0;
            pieces[count++] = (struct iovec){header, sizeof header};
            /* Rows are stored bottom first, so the section's lowest row goes out first. In the
               source, picture row y is stored row height - 1 - y: for height 100, row 99 is at the
               very start of the pixel data. */
            for (int64_t y = bottom - 1; y >= top; --y) {
                uint8_t* row = bytes + offset + (size_t)(height - 1 - y) * stride +
                               (size_t)left * pixelBytes;
                pieces[count++] = (struct iovec){row, rowBytes};
                /* Padding is at most 3 bytes, within the 4 of kZeros; 32-bit rows never need it. */
                if (sectionStride > rowBytes)
                    pieces[count++] = (struct iovec){(void*)kZeros, sectionStride - rowBytes};
            }

            char name[PATH_MAX];
            char temporary[PATH_MAX + 16];
            snprintf(name, sizeof name, "%.*s_%c.bmp", stemLength, path, 'a' + letter);
            /* The temporary name extends the target's, so both lie in the same folder and the
               rename stays within one file system. */
            snprintf(temporary, sizeof temporary, "%s.floor.tmp", name);
            const int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0) Fail("cannot create", temporary);
            WriteAll(fd, pieces, count, temporary);
            /* The data is synced before the rename, so that the final name does not come to stand
               for contents that have not reached the disk. */
            if (fsync(fd) != 0) Fail("cannot sync", temporary);
            close(fd);
            if (rename(temporary, name) != 0) Fail("cannot rename", temporary);
            if (fsync(folderFd) != 0) Fail("cannot sync", folder);
        }
    }
    close(folderFd);
    free(pieces);
    free(bytes);
    return 0;
}
