/*
 * The runtime at the head of Orvane's AppImage: an ELF program followed by the squashfs image
 * of the application folder (AppRun, the desktop entry, the icon, usr/). Marked as an AppImage of
 * type 2 ("AI\2" at offset 8), the image starting where the ELF file ends.
 *
 * It needs no FUSE: the image is extracted with unsquashfs into a private temporary folder,
 * AppRun is run there with APPIMAGE (this file), APPDIR, ARGV0 and OWD set, and the folder is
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

static int run_and_wait(char* const argv[]) {
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    execvp(argv[0], argv);
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static int extract(const char* self, long offset, const char* dest) {
  char off[32];
  snprintf(off, sizeof off, "%ld", offset);
  char* argv[] = {"unsquashfs", "-q", "-n", "-f", "-o", off, "-d", (char*)dest, (char*)self, NULL};
  int rc = run_and_wait(argv);
  if (rc == 127) fprintf(stderr, "orvane: unsquashfs is needed to start this AppImage (Debian: squashfs-tools)\n");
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
    fprintf(stderr, "orvane: the AppImage could not be unpacked\n");
    rc = 1;
  }
  nftw(dir, remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  return rc;
}
