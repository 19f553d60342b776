// The release script builds real packages: a .deb whose contents, desktop
// entry and Depends a Debian 12 machine can install, an AppImage that starts
// without FUSE and cleans up after itself, and a signed update manifest in a
// server data folder.
import { test, before, after, describe } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, readFileSync, readlinkSync, rmSync, statSync } from "node:fs";
import { join } from "node:path";
import { haveBinary, repoRoot, tempDir } from "../e2e/lib/harness.mjs";
import { programEnv, waitFor, xWindowsTitled } from "../gtk/lib.mjs";

const VERSION = readFileSync(join(repoRoot, "CMakeLists.txt"), "utf8").match(/project\(orvane VERSION ([0-9.]+)/)[1];
const missing = ["cmake", "mksquashfs", "unsquashfs", "dpkg-deb", "dpkg-shlibdeps", "minisign", "cc"].filter((t) => !haveBinary(t));
const skip = missing.length ? `missing: ${missing.join(", ")}` : false;

const run = (cmd, args, opts = {}) => execFileSync(cmd, args, { encoding: "utf8", maxBuffer: 64 << 20, ...opts });

describe("release packages", { skip }, () => {
  let work, out, data, deb, appimage, setting;

  before(() => {
    work = tempDir("orvane-release-test-");
    out = join(work, "out");
    data = join(work, "server-data");
    run("minisign", ["-G", "-W", "-p", join(work, "k.pub"), "-s", join(work, "k.key")]);
    setting = readFileSync(join(work, "k.pub")).toString("base64");
    const r = spawnSync("bash", [join(repoRoot, "packaging/release.sh"), "--out", out, "--key", join(work, "k.key"), "--publish", data, "--notes", "Sürüm notu"], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "pipe"],
      maxBuffer: 64 << 20,
    });
    assert.equal(r.status, 0, `release.sh failed:\n${r.stdout.slice(-4000)}\n${r.stderr.slice(-4000)}`);
    deb = join(out, `orvane_${VERSION}_amd64.deb`);
    appimage = join(out, `Orvane-${VERSION}-x86_64.AppImage`);
  });
  after(() => {
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test("the .deb holds the program, its desktop entry with both associations, icons and AppStream metadata", () => {
    const field = (name) => run("dpkg-deb", ["--field", deb, name]).trim();
    assert.equal(field("Package"), "orvane");
    assert.equal(field("Version"), VERSION);
    assert.equal(field("Architecture"), "amd64");
    assert.match(run("dpkg-deb", ["--info", deb]), /Description: desktop email client/);
    const contents = run("dpkg-deb", ["--contents", deb]);
    for (const path of [
      "./usr/bin/orvane",
      "./usr/share/applications/com.orvane.desktop.desktop",
      "./usr/share/metainfo/com.orvane.desktop.metainfo.xml",
      "./usr/share/icons/hicolor/scalable/apps/com.orvane.desktop.svg",
      "./usr/share/doc/orvane/copyright",
      ...[16, 32, 48, 64, 128, 256].map((s) => `./usr/share/icons/hicolor/${s}x${s}/apps/com.orvane.desktop.png`),
    ])
      assert.ok(contents.includes(` ${path}\n`), `${path} in the .deb`);
    assert.match(contents, /^-rwxr-xr-x root\/root .* \.\/usr\/bin\/orvane$/m);

    const root = join(work, "deb-root");
    run("dpkg-deb", ["-x", deb, root]);
    const entry = readFileSync(join(root, "usr/share/applications/com.orvane.desktop.desktop"), "utf8");
    assert.match(entry, /^Exec=\/usr\/bin\/orvane %U$/m);
    assert.match(entry, /^MimeType=x-scheme-handler\/mailto;message\/rfc822;$/m);
    if (haveBinary("appstreamcli")) run("appstreamcli", ["validate", "--no-net", join(root, "usr/share/metainfo/com.orvane.desktop.metainfo.xml")]);
    assert.match(readFileSync(join(root, "usr/share/metainfo/com.orvane.desktop.metainfo.xml"), "utf8"), new RegExp(`<release version="${VERSION}"`));
    // A release build: it carries the update key of the release and no development web shell.
    const program = readFileSync(join(root, "usr/bin/orvane"));
    assert.ok(program.includes(setting), "the update key is built in");
    assert.ok(!program.includes("ORVANE_SERVICE_URL"), "no development settings");
  });

  test("every package the .deb depends on is a Debian package", () => {
    const depends = run("dpkg-deb", ["--field", deb, "Depends"]).trim();
    const names = depends.split(",").flatMap((d) => d.split("|")).map((d) => d.trim().split(/[\s(]/)[0]);
    for (const lib of ["libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0", "libsecret-1-0", "libsodium23", "libcurl4"])
      assert.ok(names.includes(lib), `${lib} in Depends: ${depends}`);
    for (const name of names) {
      const known = spawnSync("dpkg-query", ["-W", name], { stdio: "ignore" }).status === 0 || spawnSync("apt-cache", ["show", name], { stdio: "ignore" }).status === 0;
      assert.ok(known, `${name} is a Debian package`);
    }
  });

  test("the AppImage is a type-2 image: a runtime, then the squashfs application folder", () => {
    const head = readFileSync(appimage).subarray(0, 16);
    assert.deepEqual([...head.subarray(0, 4)], [0x7f, 0x45, 0x4c, 0x46]);
    assert.equal(head.subarray(8, 11).toString("latin1"), "AI\x02");
    const offset = run(appimage, ["--appimage-offset"]).trim();
    assert.match(offset, /^\d+$/);
    const listing = run("unsquashfs", ["-o", offset, "-l", appimage]);
    for (const path of ["AppRun", "com.orvane.desktop.desktop", "com.orvane.desktop.png", ".DirIcon", "usr/bin/orvane", "usr/share/metainfo/com.orvane.desktop.metainfo.xml"])
      assert.ok(listing.includes(`squashfs-root/${path}\n`), `${path} in the image`);
    const extracted = join(work, "extracted");
    run(appimage, ["--appimage-extract", extracted]);
    assert.match(readFileSync(join(extracted, "com.orvane.desktop.desktop"), "utf8"), /^Exec=orvane %U$/m);
    // What the runtime unpacks is the application folder as it was: programs, links, the bytes.
    assert.ok(statSync(join(extracted, "usr/bin/orvane")).mode & 0o100);
    assert.ok(statSync(join(extracted, "AppRun")).mode & 0o100);
    assert.equal(readlinkSync(join(extracted, ".DirIcon")), "com.orvane.desktop.png");
    const root = join(work, "deb-root");
    if (existsSync(root)) assert.deepEqual(readFileSync(join(extracted, "usr/bin/orvane")), readFileSync(join(root, "usr/bin/orvane")));
  });

  test("the AppImage starts its window without FUSE and removes what it unpacked when it ends", { skip: !process.env.DISPLAY && "no DISPLAY (run under xvfb-run)" }, async () => {
    const home = join(work, "home");
    const tmp = join(work, "tmp");
    mkdirSync(tmp, { recursive: true });
    const proc = spawn(appimage, [], { env: programEnv(home, { TMPDIR: tmp }), stdio: ["ignore", "pipe", "pipe"] });
    let stderr = "";
    proc.stderr.on("data", (d) => (stderr += d));
    const exited = new Promise((r) => proc.on("exit", (code, signal) => r({ code, signal })));
    try {
      await waitFor(
        () => readdirSync(tmp).some((d) => d.startsWith(".orvane-appimage-") && existsSync(join(tmp, d, "root/usr/bin/orvane"))),
        30000,
        "the image unpacked into TMPDIR",
      );
      await waitFor(() => xWindowsTitled("Orvane").length > 0, 60000, `the main window (stderr: ${stderr})`);
    } finally {
      proc.kill("SIGTERM");
    }
    // The runtime waits for the program, passing the signal on, and only then cleans up.
    await exited;
    assert.deepEqual(readdirSync(tmp), [], "nothing is left in TMPDIR");
  });

  test("the release is published into the server's data folder with a signature that verifies", () => {
    const dir = join(data, "updates/linux/x86_64");
    const name = `Orvane-${VERSION}-x86_64.AppImage`;
    const manifest = JSON.parse(readFileSync(join(dir, "manifest.json"), "utf8"));
    assert.equal(manifest.version, VERSION);
    assert.equal(manifest.notes, "Sürüm notu");
    assert.match(manifest.pub_date, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
    assert.equal(manifest.platforms["linux-x86_64"].url, name);
    assert.equal(manifest.platforms["linux-x86_64"].signature, readFileSync(join(dir, `${name}.minisig`), "utf8"));
    assert.deepEqual(readFileSync(join(dir, name)), readFileSync(appimage));
    run("minisign", ["-V", "-p", join(work, "k.pub"), "-m", join(dir, name), "-x", join(dir, `${name}.minisig`)]);
    run("minisign", ["-V", "-p", join(work, "k.pub"), "-m", appimage, "-x", `${appimage}.minisig`]);
  });
});
