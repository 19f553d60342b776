/*
 * The runtime at the head of Orvane's AppImage: an ELF program followed by the squashfs image
 * of the application folder (AppRun, the desktop entry, the icon, usr/). Marked as an AppImage of
 * type 2 ("AI\2" at offset 8), the image starting where the ELF file ends.
 *
 * It needs neither FUSE nor squashfs-tools: the image is unpacked with libsquashfuse's reader
 * (linked in statically) into a private temporary folder, AppRun is run there with APPIMAGE (this file), APPDIR, ARGV0 and OWD set, and the folder is
 * removed once AppRun has ended. SIGTERM, SIGINT and SIGHUP are passed on to AppRun.
 *
 *   --appimage-offset          prints where the image starts
 *   --appimage-extract [DIR]   extracts the image into DIR (default squashfs-root) and ends
 */
#define _GNU_SOURCE
#include <elf.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <squashfuse/squashfuse.h>

static pid_t child = -1;

static void pass_on(int sig) {
  if (child > 0) kill(child, sig);
}

/* Where the ELF file ends: after its section headers, which the linker puts last. */
static long image_offset(const char* self) {
  int fd = open(self, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  Elf64_Ehdr h;
  ssize_t n = pread(fd, &h, sizeof h, 0);
  close(fd);
  if (n != (ssize_t)sizeof h || memcmp(h.e_ident, ELFMAG, SELFMAG) != 0 || h.e_ident[EI_CLASS] != ELFCLASS64)
    return -1;
  return (long)(h.e_shoff + (Elf64_Off)h.e_shnum * h.e_shentsize);
}

/* A path inside the image as it may be written under the destination: relative, without "..". */
static int safe_path(const char* p) {
  if (!*p || *p == '/') return 0;
  for (const char* c = p; *c;) {
    const char* slash = strchr(c, '/');
    size_t n = slash ? (size_t)(slash - c) : strlen(c);
    if ((n == 2 && c[0] == '.' && c[1] == '.') || n == 0) return 0;
    c += n + (slash ? 1 : 0);
  }
  return 1;
}

static int extract_file(sqfs* fs, sqfs_inode* inode, const char* path, mode_t mode) {
  int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode | 0600);
  if (out < 0) return -1;
  static char buf[1 << 16];
  sqfs_off_t at = 0, total = (sqfs_off_t)inode->xtra.reg.file_size;
  int rc = 0;
  while (rc == 0 && at < total) {
    sqfs_off_t n = total - at < (sqfs_off_t)sizeof buf ? total - at : (sqfs_off_t)sizeof buf;
    if (sqfs_read_range(fs, inode, at, &n, buf) != SQFS_OK || n <= 0) rc = -1;
    for (sqfs_off_t done = 0; rc == 0 && done < n;) {
      ssize_t w = write(out, buf + done, (size_t)(n - done));
      if (w <= 0) rc = -1;
      else done += w;
    }
    at += n;
  }
  if (close(out) != 0) rc = -1;
  if (rc == 0) chmod(path, mode);
  return rc;
}

/* Unpacks the image that starts at `offset` of `self` into `dest`: directories, files with their
   permissions, and symbolic links. The image is read with libsquashfuse's reader, linked in, so
   that neither FUSE nor squashfs-tools is needed. */
static int extract(const char* self, long offset, const char* dest) {
  int fd = open(self, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  sqfs fs;
  if (sqfs_init(&fs, fd, (size_t)offset) != SQFS_OK) {
    close(fd);
    return -1;
  }
  int rc = mkdir(dest, 0755) == 0 || errno == EEXIST ? 0 : -1;
  sqfs_traverse trv;
  if (rc == 0 && sqfs_traverse_open(&trv, &fs, sqfs_inode_root(&fs)) != SQFS_OK) rc = -1;
  if (rc == 0) {
    sqfs_err err = SQFS_OK;
    while (rc == 0 && sqfs_traverse_next(&trv, &err)) {
      if (trv.dir_end) continue;
      if (!safe_path(trv.path)) {
        rc = -1;
        break;
      }
      char path[PATH_MAX];
      if (snprintf(path, sizeof path, "%s/%s", dest, trv.path) >= (int)sizeof path) {
        rc = -1;
        break;
      }
      sqfs_inode inode;
      if (sqfs_inode_get(&fs, &inode, sqfs_dentry_inode(&trv.entry)) != SQFS_OK) {
        rc = -1;
        break;
      }
      mode_t mode = inode.base.mode & 07777;
      switch (inode.base.inode_type) {
        case SQUASHFS_DIR_TYPE:
        case SQUASHFS_LDIR_TYPE:
          if (mkdir(path, mode | 0700) != 0 && errno != EEXIST) rc = -1;
          break;
        case SQUASHFS_REG_TYPE:
        case SQUASHFS_LREG_TYPE:
          rc = extract_file(&fs, &inode, path, mode);
          break;
        case SQUASHFS_SYMLINK_TYPE:
        case SQUASHFS_LSYMLINK_TYPE: {
          char target[PATH_MAX];
          size_t size = sizeof target;
          if (inode.xtra.symlink_size >= sizeof target || sqfs_readlink(&fs, &inode, target, &size) != SQFS_OK ||
              symlink(target, path) != 0)
            rc = -1;
          break;
        }
        default:
          break; /* devices, pipes and sockets are not part of an application */
      }
    }
    if (err != SQFS_OK) rc = -1;
    sqfs_traverse_close(&trv);
  }
  sqfs_destroy(&fs);
  close(fd);
  if (rc != 0) fprintf(stderr, "orvane: the AppImage could not be unpacked into %s\n", dest);
  return rc;
}

static int remove_entry(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st;
  (void)flag;
  (void)ftw;
  remove(path);
  return 0;
}

int main(int argc, char** argv) {
  char self[PATH_MAX];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) {
    fprintf(stderr, "orvane: cannot find the AppImage file\n");
    return 1;
  }
  self[len] = '\0';
  long offset = image_offset(self);
  if (offset <= 0) {
    fprintf(stderr, "orvane: %s is not an AppImage\n", self);
    return 1;
  }
  if (argc > 1 && strcmp(argv[1], "--appimage-offset") == 0) {
    printf("%ld\n", offset);
    return 0;
  }
  if (argc > 1 && strcmp(argv[1], "--appimage-extract") == 0)
    return extract(self, offset, argc > 2 ? argv[2] : "squashfs-root") == 0 ? 0 : 1;

  const char* tmp = getenv("TMPDIR");
  char dir[PATH_MAX];
  snprintf(dir, sizeof dir, "%s/.orvane-appimage-XXXXXX", tmp && *tmp == '/' ? tmp : "/tmp");
  if (!mkdtemp(dir)) {
    perror("orvane: temporary folder");
    return 1;
  }
  char root[PATH_MAX + 8], apprun[PATH_MAX + 16], owd[PATH_MAX];
  snprintf(root, sizeof root, "%s/root", dir);
  snprintf(apprun, sizeof apprun, "%s/AppRun", root);
  int rc = extract(self, offset, root);
  if (rc == 0) {
    setenv("APPIMAGE", self, 1);
    setenv("APPDIR", root, 1);
    setenv("ARGV0", argv[0], 1);
    if (getcwd(owd, sizeof owd)) setenv("OWD", owd, 1);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = pass_on;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);
    sigaction(SIGHUP, &sa, NULL);
    child = fork();
    if (child == 0) {
      argv[0] = apprun;
      execv(apprun, argv);
      _exit(127);
    }
    int status = 0;
    if (child < 0) {
      rc = 1;
    } else {
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      rc = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  } else {
    rc = 1;
  }
  nftw(dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  return rc;
}
