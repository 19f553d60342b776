"""WebKitWebDriver plumbing shared by the benchmarks that drive the real GTK
program: a demo orvane-server, the driver with a session on `orvane
--automation`, scripts run in the session's current window, sign-in through
the host's `api` command, and the PSS of the program's processes.
"""
import json
import os
import random
import subprocess
import sys
import time
import urllib.error
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../spine"))
import startup_memory as sm  # noqa: E402  (PSS helpers and the environment)

ROOT = sm.ROOT
BUILD = sm.BUILD
ORVANE = sm.ORVANE
SERVER = os.path.join(BUILD, "server/orvane-server")
MAIN_PAGE = "orvane://localhost/index.html"


def start_server(data):
    """Starts orvane-server on loopback with the demo accounts; answers (process, url)."""
    env = dict(os.environ, ORVANE_SERVER_ARGON="test")
    proc = subprocess.Popen([SERVER, "--data", data, "--listen", "127.0.0.1:0", "--admin", "127.0.0.1:0", "--demo"],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    url = None
    while url is None:
        line = proc.stdout.readline()
        if not line:
            raise SystemExit("orvane-server did not start")
        if line.startswith("listening "):
            url = line.split()[1]
    return proc, url


def server_env(home, data, url):
    """The program's environment for a server started by start_server on `data`."""
    env = sm.env_for(home)
    env.update(ORVANE_SERVICE_URL=url, ORVANE_CA_FILE=os.path.join(data, "tls/ca.pem"))
    return env


class Driver:
    """WebKitWebDriver on a random port with (after start()) one session on the program."""

    def __init__(self, env, timeout=600):
        self.port = random.randint(20000, 40000)
        self.timeout = timeout
        self.proc = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}"], env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        self.sid = None
        for _ in range(100):
            try:
                self.wd("GET", "/status")
                break
            except OSError:
                time.sleep(0.1)

    @property
    def pid(self):
        return self.proc.pid

    def wd(self, method, path, body=None):
        req = urllib.request.Request(self.base + path, data=None if body is None else json.dumps(body).encode(),
                                     method=method, headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=self.timeout) as r:
                return json.load(r)["value"]
        except urllib.error.HTTPError as e:
            # The driver answers errors as JSON too; say what it said.
            try:
                v = json.load(e)["value"]
                msg = f"{v.get('error')}: {v.get('message')}"
            except (ValueError, KeyError, AttributeError):
                msg = str(e)
            raise RuntimeError(f"{method} {path}: {msg}") from None

    def s(self, method, path, body=None):
        """A command of the session: path is relative to /session/{id}."""
        return self.wd(method, f"/session/{self.sid}{path}", body)

    def start(self, url=MAIN_PAGE, args=("--automation",)):
        self.sid = self.wd("POST", "/session", {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": ORVANE, "args": list(args)}}}})["sessionId"]
        self.s("POST", "/timeouts", {"script": self.timeout * 1000})
        self.s("POST", "/url", {"url": url})
        return self.sid

    def run(self, script, *args):
        """An async script in the current window; it ends by calling its last argument."""
        return self.s("POST", "/execute/async", {"script": script, "args": list(args)})

    def sync(self, script, *args):
        return self.s("POST", "/execute/sync", {"script": script, "args": list(args)})

    def close(self):
        if self.sid:
            try:
                self.wd("DELETE", f"/session/{self.sid}")
            except (OSError, RuntimeError):
                pass
            self.sid = None
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


SIGN_IN = """const done = arguments[arguments.length - 1]; const email = arguments[0], password = arguments[1];
  const call = (body) => fetch(new URL('ipc/api', location.href), {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify(body)}).then(r => r.json());
  (async () => {
    const r = await call({method: 'POST', path: '/v1/accounts', body: {email, password, platform: 'windows', deviceName: 'Windows · Orvane Masaüstü', supportsTotp: true}, timeoutMs: 60000});
    const id = r.body && r.body.account && r.body.account.id;
    if (id) await call({method: 'PUT', path: '/v1/accounts/' + id + '/user-prefs', body: {welcomeSeen: true}});
    // The sign-in screen makes the new account the active one; so does this.
    const key = 'orvane.desktop.settings.v1';
    if (id) localStorage.setItem(key, JSON.stringify({...JSON.parse(localStorage.getItem(key) || '{}'), activeAccount: id}));
    done(id || null);
  })();"""


def sign_in(drv, email, password):
    """Signs an account in through the page's `api` command; answers its id (exits on failure)."""
    acc = drv.run(SIGN_IN, email, password)
    if not acc:
        raise SystemExit(f"sign-in of {email} failed")
    return acc


def program_pss(driver_pid):
    """PSS in KiB of the program started by the driver: host, web processes, network process."""
    progs = sm.descendants(driver_pid)
    return {
        "host": sum(sm.pss_kib(p) for p, c in progs if c == "orvane"),
        "web": sum(sm.pss_kib(p) for p, c in progs if c.startswith("WebKitWebProces")),
        "net": sum(sm.pss_kib(p) for p, c in progs if c.startswith("WebKitNetworkPr")),
    }
