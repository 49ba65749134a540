#!/usr/bin/env python3
"""A real Zabbix server runs the packaged tessim_clientes as an external check.

    tests/zabbix/zabbix_e2e.py [--root DIR] PACKAGE.deb

Without --root, Debian's installed Zabbix (6.0) with zabbix/tessim_clientes-6.0.yaml; with
it, the Zabbix server and frontend unpacked in DIR (scripts/server-roots zabbix-7.0) with
zabbix/tessim_clientes.yaml, the 7.0 one. Installs the package with dpkg -i, gives Zabbix a database of its own on the test MariaDB
(next to the management database the tool reads), starts Debian's zabbix_server with a
private configuration and the frontend under `php -S` for its JSON-RPC API, imports the
shipped template, creates a host on a 10 s interval and follows what Zabbix stores:

  1. the run item holds "OK" (the first run creates the table: no failure raised for that);
     the freshness items hold the contract count and a fresh load age;
  2. the MySQL port macro points at a closed port and the table is emptied: the item holds
     the error line, the run-failed trigger is PROBLEM; the age item gets no value from the
     empty table yet stays supported, and the freshness trigger is PROBLEM;
  3. launch_descobertaClientes: empty values, no run-failed problem, the load age comes back
     under the limit;
  4. the password only in /etc/tessim-clientes/my.cnf, the password macro empty: "OK" again
     (then with launch_ too), while no process of the zabbix user ever shows the password
     in /proc/*/cmdline (sampled every few milliseconds throughout);
  5. (7.0) {$TESSIM.TIMEOUT} at 3s while a relay in front of QuestDB's ingestion holds every
     write for 6 s, so that Zabbix's SIGTERM reaches the run after it has emptied the table:
     the run item holds Zabbix's time-out error, the password is not in the server log, and
     once the stopped run has ended the table holds every contract, all with a newer load
     time than before.

Needs root, the servers of scripts/services (TESSIM_TEST_* variables, or .services/env) and
Debian's zabbix-server-mysql, zabbix-frontend-php, php-cli and php-mysql. Addresses:
TESSIM_ZABBIX_ADDRESS (default: the QuestDB address of the services), TESSIM_ZABBIX_PORT
(server, 31051), TESSIM_ZABBIX_FRONTEND_PORT (34380). Everything it starts is stopped and
every file it changes is restored, whatever the outcome.
"""
import json
import os
import pwd
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TEMPLATES = {"7.0": os.path.join(ROOT, "zabbix", "tessim_clientes.yaml"),
             "6.0": os.path.join(ROOT, "zabbix", "tessim_clientes-6.0.yaml")}
INSTALLED = "/usr/lib/zabbix/externalscripts/tessim_clientes"
OWN_CNF = "/etc/tessim-clientes/my.cnf"
FRONTEND_CONF = "/etc/zabbix/zabbix.conf.php"
ZABBIX_DB = "tessim_zabbix_e2e"
SOURCE_DB = "tessim_zbx_source_e2e"
CONTRACTS = 40
WRITE_DELAY = 6  # seconds the relay holds each write; well past the 3 s time-out
HOST = "tessim-e2e"
RUN_FAILED = "Tessim clientes: run failed"
LOAD_OLD = "Tessim clientes: last load older than {$TESSIM.LOAD.MAXAGE}"
MAX_AGE = 30


def say(text):
    print(f"zabbix-e2e: {text}", flush=True)


def settings():
    env = dict(os.environ)
    env_file = os.path.join(os.environ.get("TESSIM_SERVICES_DIR", os.path.join(ROOT, ".services")), "env")
    if "TESSIM_TEST_MYSQL_HOST" not in env and os.path.exists(env_file):
        for line in open(env_file):
            name, _, value = line.strip().partition("=")
            env.setdefault(name, value)
    return env


ENV = settings()
MYSQL = dict(host=ENV["TESSIM_TEST_MYSQL_HOST"], port=ENV["TESSIM_TEST_MYSQL_PORT"],
             user=ENV["TESSIM_TEST_MYSQL_USER"], password=ENV["TESSIM_TEST_MYSQL_PASSWORD"])
QUESTDB = ENV["TESSIM_TEST_QUESTDB_HOST"]
ADDRESS = ENV.get("TESSIM_ZABBIX_ADDRESS", QUESTDB)
SERVER_PORT = ENV.get("TESSIM_ZABBIX_PORT", "31051")
FRONTEND_PORT = ENV.get("TESSIM_ZABBIX_FRONTEND_PORT", "34380")
ZABBIX_PASSWORD = "zabbix-e2e-local"


def mariadb(sql, database=None, stdin=None):
    """Runs SQL on the test MariaDB as the test user; the password travels in MYSQL_PWD."""
    command = ["mariadb", "--no-defaults", "-h", MYSQL["host"], "-P", MYSQL["port"],
               "-u", MYSQL["user"], "-N", "-B"]
    if database:
        command.append(database)
    if sql is not None:
        command += ["-e", sql]
    return subprocess.run(command, env={**os.environ, "MYSQL_PWD": MYSQL["password"]},
                          stdin=stdin, check=True, capture_output=True, text=stdin is None).stdout


def questdb(sql):
    url = f"http://{QUESTDB}:9000/exec?" + urllib.parse.urlencode({"query": sql})
    request = urllib.request.Request(url)
    request.add_header("Authorization", "Basic YnJhbnRldmlrYTpzZW50aW5lbFFU")  # brantevika:sentinelQT
    try:
        return json.load(urllib.request.urlopen(request, timeout=10))
    except urllib.error.HTTPError as error:
        return json.load(error)


def generate_contracts(count, database):
    say(f"{count} contracts into {database}")
    subprocess.run([os.path.join(ROOT, "scripts", "gen-contracts"), str(count),
                    "--database", database], check=True, stdout=subprocess.DEVNULL,
                   env={**os.environ, **{k: v for k, v in ENV.items() if k.startswith("TESSIM_TEST_")}})


def contracts_in_questdb():
    answer = questdb("select count() from tessimClientes")
    return answer["dataset"][0][0] if answer.get("dataset") else None


def last_load_time():
    """The run time held in tessimClientes (ISO text), or None."""
    answer = questdb("select max(timestamp) from tessimClientes")
    return answer["dataset"][0][0] if answer.get("dataset") else None


class SlowWrites:
    """A relay on a free port of `host` to host:port that holds each line-protocol write
    (a request that starts "POST /write") for `delay` seconds before passing it on; every
    other byte goes through at once, both ways."""

    def __init__(self, host, port, delay):
        self.upstream, self.delay, self.writes = (host, port), delay, 0
        self.listener = socket.create_server((host, 0))
        self.port = self.listener.getsockname()[1]
        self.open = True
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while self.open:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(self.upstream)
            threading.Thread(target=self.pump, args=(client, server, True), daemon=True).start()
            threading.Thread(target=self.pump, args=(server, client, False), daemon=True).start()

    def pump(self, source, target, requests):
        try:
            while chunk := source.recv(65536):
                if requests and chunk.startswith(b"POST /write"):
                    self.writes += 1
                    time.sleep(self.delay)
                target.sendall(chunk)
        except OSError:
            pass
        finally:
            for end in (source, target):
                try:
                    end.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def close(self):
        self.open = False
        self.listener.close()


class Api:
    def __init__(self, url, bearer):
        self.url, self.auth, self.bearer = url, None, bearer

    def __call__(self, method, **params):
        body = {"jsonrpc": "2.0", "method": method, "params": params, "id": 1}
        headers = {"Content-Type": "application/json-rpc"}
        # 7.0 takes the session from the header (its "auth" member is on the way out); 6.0
        # knows only the member.
        if self.auth and self.bearer:
            headers["Authorization"] = f"Bearer {self.auth}"
        elif self.auth:
            body["auth"] = self.auth
        request = urllib.request.Request(self.url, json.dumps(body).encode(), headers)
        answer = json.load(urllib.request.urlopen(request, timeout=30))
        if "error" in answer:
            raise RuntimeError(f"{method}: {answer['error']}")
        return answer["result"]


def wait_for(what, probe, seconds=60, every=1.0):
    """Calls probe() until it returns something true; fails with its last answer."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = probe()
        except (OSError, RuntimeError) as error:
            last = error
        else:
            if last:
                return last
        time.sleep(every)
    raise AssertionError(f"{what}: not reached within {seconds} s (last: {last!r})")


def check(condition, text):
    if not condition:
        raise AssertionError(text)


class CmdlineSampler(threading.Thread):
    """Reads /proc/*/cmdline of every process of one user, over and over, and counts how
    often the secret appears and how often the tool itself is seen."""

    def __init__(self, uid, secret):
        super().__init__(daemon=True)
        self.uid, self.secret, self.running = uid, secret.encode(), True
        self.reset()

    def run(self):
        while self.running:
            for pid in os.listdir("/proc"):
                if not pid.isdigit():
                    continue
                try:
                    if os.stat(f"/proc/{pid}").st_uid != self.uid:
                        continue
                    with open(f"/proc/{pid}/cmdline", "rb") as f:
                        cmdline = f.read()
                    # The shell Zabbix starts the check with names the tool too: not it.
                    if cmdline.split(b"\0")[0].endswith(b"tessim_clientes"):
                        self.tool_seen += 1
                        self.tool_exes.add(os.readlink(f"/proc/{pid}/exe"))
                except OSError:
                    continue  # ended meanwhile
                if self.secret in cmdline:
                    self.leaks += 1
                    self.leaked_by.add(cmdline.split(b"\0")[0].decode(errors="replace"))
            self.samples += 1
            time.sleep(0.002)

    def reset(self):
        self.samples = self.tool_seen = self.leaks = 0
        self.tool_exes, self.leaked_by = set(), set()

    def report(self):
        return (f"{self.samples} scans of the zabbix user's processes, the tool seen in "
                f"{self.tool_seen}, the password in {self.leaks}"
                + (f" (in {sorted(self.leaked_by)})" if self.leaked_by else ""))


class Zabbix:
    """Where one Zabbix installation keeps its server, schema and frontend."""

    def __init__(self, root):
        self.root = root or "/"
        self.server = os.path.join(self.root, "usr/sbin/zabbix_server")
        self.schema = os.path.join(self.root, "usr/share/zabbix-server-mysql")
        self.frontend = os.path.join(self.root, "usr/share/zabbix")
        self.env = dict(os.environ)
        if root:  # the libraries that the system lacks came with it
            self.env["LD_LIBRARY_PATH"] = os.path.join(root, "usr/lib/x86_64-linux-gnu")
        banner = subprocess.run([self.server, "-V"], env=self.env, capture_output=True,
                                text=True, check=True).stdout
        self.release = banner.split("(Zabbix) ")[1].split()[0]
        self.version = ".".join(self.release.split(".")[:2])
        self.template = TEMPLATES[self.version]


class Run:
    def __init__(self, package, zabbix):
        self.package, self.zabbix = package, zabbix
        self.work = tempfile.mkdtemp(prefix="tessim-zabbix-e2e-")
        self.processes = []
        self.restore = []  # (path, previous bytes or None)
        self.installed_before = subprocess.run(
            ["dpkg-query", "-W", "-f=${Status}", "tessim-clientes"], capture_output=True,
            text=True).stdout.endswith(" installed")
        self.api = Api(f"http://{ADDRESS}:{FRONTEND_PORT}/api_jsonrpc.php",
                       bearer=zabbix.version != "6.0")
        self.zabbix_uid = pwd.getpwnam("zabbix").pw_uid

    # --- set-up and tear-down -------------------------------------------------------------

    def replace_file(self, path, text, mode, group="root"):
        previous = open(path, "rb").read() if os.path.exists(path) else None
        if not any(p == path for p, _ in self.restore):
            self.restore.append((path, previous))
        with open(path, "w") as f:
            f.write(text)
        shutil.chown(path, "root", group)
        os.chmod(path, mode)

    def start(self, name, command, log, env=None):
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT, start_new_session=True,
                                   cwd=self.work, env=env)
        self.processes.append((name, process))
        return process

    def set_up(self):
        say(f"installing {os.path.basename(self.package)}")
        subprocess.run(["dpkg", "-i", self.package], check=True, stdout=subprocess.DEVNULL)
        info = os.stat(OWN_CNF)
        say(f"{OWN_CNF}: {oct(info.st_mode & 0o777)} uid {info.st_uid} gid {info.st_gid}")
        check(info.st_mode & 0o777 == 0o640 and info.st_gid == pwd.getpwnam("zabbix").pw_gid,
              f"{OWN_CNF} is not root:zabbix 0640")

        generate_contracts(CONTRACTS, SOURCE_DB)
        questdb("DROP TABLE IF EXISTS tessimClientes")

        say(f"Zabbix database {ZABBIX_DB}")
        mariadb(f"DROP DATABASE IF EXISTS {ZABBIX_DB}; "
                f"CREATE DATABASE {ZABBIX_DB} CHARACTER SET utf8mb4 COLLATE utf8mb4_bin")
        for part in ("schema", "images", "data"):
            with subprocess.Popen(["zcat", f"{self.zabbix.schema}/{part}.sql.gz"],
                                  stdout=subprocess.PIPE) as z:
                mariadb(None, ZABBIX_DB, stdin=z.stdout)

        os.chown(self.work, self.zabbix_uid, -1)
        conf = os.path.join(self.work, "zabbix_server.conf")
        with open(conf, "w") as f:
            f.write(f"""ListenIP={ADDRESS}
ListenPort={SERVER_PORT}
LogFile={self.work}/zabbix_server.log
PidFile={self.work}/zabbix_server.pid
SocketDir={self.work}
DBHost={MYSQL['host']}
DBPort={MYSQL['port']}
DBName={ZABBIX_DB}
DBUser={MYSQL['user']}
DBPassword={MYSQL['password']}
AllowUnsupportedDBVersions=1
ExternalScripts=/usr/lib/zabbix/externalscripts
Timeout=30
CacheUpdateFrequency=2
HousekeepingFrequency=0
StartPollers=2
StartTrappers=1
StartDBSyncers=1
StartHistoryPollers=1
""")
        os.chmod(conf, 0o600)
        say(f"Zabbix server {self.zabbix.release}")
        self.start("zabbix_server", [self.zabbix.server, "-f", "-c", conf],
                   open(os.path.join(self.work, "zabbix_server.out"), "w"), self.zabbix.env)

        # Both frontends read this very path (7.0's has it written into CConfigFile).
        self.replace_file(FRONTEND_CONF, f"""<?php
$DB['TYPE'] = 'MYSQL';
$DB['SERVER'] = '{MYSQL['host']}';
$DB['PORT'] = '{MYSQL['port']}';
$DB['DATABASE'] = '{ZABBIX_DB}';
$DB['USER'] = '{MYSQL['user']}';
$DB['PASSWORD'] = '{MYSQL['password']}';
$DB['DOUBLE_IEEE754'] = true;
$ZBX_SERVER = '{ADDRESS}';
$ZBX_SERVER_PORT = '{SERVER_PORT}';
""", 0o640, "www-data")
        self.start("php -S", ["php", "-d", "date.timezone=UTC", "-S",
                              f"{ADDRESS}:{FRONTEND_PORT}", "-t", self.zabbix.frontend],
                   open(os.path.join(self.work, "php.log"), "w"))
        self.api.auth = wait_for("frontend API", lambda: self.api(
            "user.login", username="Admin", password="zabbix"), seconds=30)

    def tear_down(self):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGTERM)
                try:
                    process.wait(timeout=30)
                except subprocess.TimeoutExpired:
                    say(f"{name} ignored TERM, killing")
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
        # Detached launch_ runs outlive the server that started them: let them finish, so
        # that nothing of this test still writes to QuestDB when the next tests begin.
        wait_for("the zabbix user's last processes to end", lambda: not any(
            p.isdigit() and os.stat(f"/proc/{p}").st_uid == self.zabbix_uid
            for p in os.listdir("/proc") if os.path.exists(f"/proc/{p}")), seconds=60, every=0.5)
        for path, previous in reversed(self.restore):
            if previous is None:
                os.remove(path)
            else:
                with open(path, "wb") as f:
                    f.write(previous)
        if not self.installed_before:
            subprocess.run(["dpkg", "--purge", "tessim-clientes"], stdout=subprocess.DEVNULL)
        for database in (ZABBIX_DB, SOURCE_DB):
            try:
                mariadb(f"DROP DATABASE IF EXISTS {database}")
            except subprocess.CalledProcessError as error:
                say(f"could not drop {database}: {error.stderr}")
        shutil.rmtree(self.work, ignore_errors=True)

    # --- what Zabbix holds ----------------------------------------------------------------

    def items(self):
        return {i["key_"].split("[")[0]: i for i in self.api(
            "item.get", hostids=self.hostid,
            output=["itemid", "key_", "lastvalue", "lastclock", "state", "error"])}

    def triggers(self):
        return {t["description"]: t for t in self.api(
            "trigger.get", hostids=self.hostid, output=["description", "value", "state", "error"])}

    def run_values(self, since):
        run = self.items()["tessim_clientes"]
        return [(int(h["clock"]), h["value"]) for h in self.api(
            "history.get", itemids=run["itemid"], history=4, time_from=since,
            sortfield="clock", sortorder="ASC", output="extend")]

    def show_values(self, since):
        for clock, value in self.run_values(since):
            say(f"  run item at {time.strftime('%H:%M:%S', time.gmtime(clock))}: {value!r}")
        items = self.items()
        say(f"  contracts in QuestDB: {items['tessim.questdb.count']['lastvalue']!r}, "
            f"load age: {items['tessim.questdb.age']['lastvalue']!r} s")
        for name, trigger in sorted(self.triggers().items()):
            say(f"  trigger {name!r}: {'PROBLEM' if trigger['value'] == '1' else 'OK'}")

    def set_macro(self, macro, value):
        found = self.api("usermacro.get", hostids=self.hostid, filter={"macro": macro})
        self.api("usermacro.update", hostmacroid=found[0]["hostmacroid"], value=value)

    def new_run_value(self, since, accept, seconds=60):
        """The first run value stored after `since` that `accept` takes."""
        return wait_for("a new run value", lambda: next(
            ([v] for c, v in self.run_values(since) if accept(v)), None), seconds)[0]

    def trigger_is(self, name, value):
        return self.triggers()[name]["value"] == value

    # --- the test -------------------------------------------------------------------------

    def test(self):
        api = self.api
        say("importing the template through the API")
        rule = {"createMissing": True, "updateExisting": True}
        groups = "groups" if self.zabbix.version == "6.0" else "template_groups"
        api("configuration.import", format="yaml", source=open(self.zabbix.template).read(),
            rules={"templates": rule, "items": rule, "triggers": rule, "templateDashboards": rule,
                   groups: {"createMissing": True}})
        template = api("template.get", filter={"host": "Tessim clientes"}, output=["templateid"])[0]
        for stock in api("host.get", filter={"host": "Zabbix server"}, output=["hostid"]):
            api("host.update", hostid=stock["hostid"], status=1)
        group = api("hostgroup.get", filter={"name": "Linux servers"}, output=["groupid"])[0]
        macros = {
            "{$TESSIM.DB.HOST}": MYSQL["host"], "{$TESSIM.DB.PORT}": MYSQL["port"],
            "{$TESSIM.DB.USER}": MYSQL["user"], "{$TESSIM.DB.NAME}": SOURCE_DB,
            "{$TESSIM.QUESTDB.IP}": QUESTDB, "{$TESSIM.QUESTDB.PORT}": "9000",
            "{$TESSIM.INTERVAL}": "10s", "{$TESSIM.FRESHNESS.INTERVAL}": "5s",
            "{$TESSIM.LOAD.MAXAGE}": f"{MAX_AGE}s", "{$TESSIM.NODATA.PERIOD}": "60s",
            "{$TESSIM.MODE}": "descobertaClientes",
        }
        if self.zabbix.version != "6.0":
            macros["{$TESSIM.TIMEOUT}"] = "5m"
        host_macros = [{"macro": m, "value": v} for m, v in macros.items()]
        host_macros.append({"macro": "{$TESSIM.DB.PASSWORD}", "value": MYSQL["password"], "type": 1})
        # Zabbix 6.0 wants an interface for an external check, though the check never uses it.
        interface = {"type": 1, "main": 1, "useip": 1, "ip": "127.0.0.1", "dns": "", "port": "10050"}
        self.hostid = api("host.create", host=HOST, groups=[group], templates=[template],
                          interfaces=[interface], macros=host_macros)["hostids"][0]
        sampler = CmdlineSampler(self.zabbix_uid, MYSQL["password"])
        sampler.start()

        say("step 1: a run as Zabbix makes it")
        started = int(time.time())
        self.new_run_value(started, lambda v: v == "OK", seconds=90)
        check(self.trigger_is(RUN_FAILED, "0"), "run-failed trigger fired on a successful run")
        first = self.run_values(started)[0][1]
        check(first.endswith("\nOK") and "criando tabela" in first,
              f"first run (table created) did not store its lines before OK: {first!r}")
        wait_for("contract count and a fresh load age", lambda: (
            (i := self.items())["tessim.questdb.count"]["lastvalue"] == str(CONTRACTS)
            and i["tessim.questdb.age"]["lastclock"] != "0"
            and int(i["tessim.questdb.age"]["lastvalue"]) < MAX_AGE))
        self.show_values(started)

        say("step 2: the MySQL port macro points at a closed port")
        closed = socket.socket()
        closed.bind((MYSQL["host"], 0))
        closed_port = closed.getsockname()[1]
        closed.close()  # bound, never listening: the port answers with a refusal
        started = int(time.time())
        self.set_macro("{$TESSIM.DB.PORT}", str(closed_port))
        error = self.new_run_value(started, lambda v: v != "OK")
        check("erro 2002" in error and MYSQL["password"] not in error, f"unexpected value {error!r}")
        wait_for("run-failed trigger PROBLEM", lambda: self.trigger_is(RUN_FAILED, "1"))
        # An emptied table: QuestDB answers a null age, which must not make the item unsupported.
        questdb("TRUNCATE TABLE tessimClientes")
        wait_for("contract count 0", lambda: self.items()["tessim.questdb.count"]["lastvalue"] == "0")
        wait_for("load-age trigger PROBLEM", lambda: self.trigger_is(LOAD_OLD, "1"), seconds=MAX_AGE + 40)
        age = self.items()["tessim.questdb.age"]
        check(age["state"] == "0", f"the age item became unsupported on an empty table: {age['error']!r}")
        self.show_values(started)

        say("step 3: launch_descobertaClientes")
        started = int(time.time())
        self.set_macro("{$TESSIM.DB.PORT}", MYSQL["port"])
        self.set_macro("{$TESSIM.MODE}", "launch_descobertaClientes")
        self.new_run_value(started, lambda v: v == "")
        wait_for("run-failed trigger OK", lambda: self.trigger_is(RUN_FAILED, "0"))
        wait_for("load age under the limit", lambda: (
            (i := self.items()["tessim.questdb.age"])["lastclock"] > str(started)
            and int(i["lastvalue"]) < MAX_AGE))
        wait_for("load-age trigger OK", lambda: self.trigger_is(LOAD_OLD, "0"))
        check(self.items()["tessim.questdb.count"]["lastvalue"] == str(CONTRACTS), "count after launch_")
        self.show_values(started)
        check(sampler.leaks > 0, "the sampler never saw the password while it was on the "
              "command line (macro): it cannot be trusted to see it later either")
        say(f"  with the password in the macro: {sampler.report()}")

        say(f"step 4: the password only in {OWN_CNF}, the password macro empty")
        self.replace_file(OWN_CNF, f"[tessim_clientes]\npassword = {MYSQL['password']}\n", 0o640, "zabbix")
        self.set_macro("{$TESSIM.DB.PASSWORD}", "")
        self.set_macro("{$TESSIM.MODE}", "descobertaClientes")
        time.sleep(3)  # the configuration cache takes the new macros
        sampler.reset()
        started = int(time.time())
        # Two, so that at least one run surely started after the change.
        wait_for("two runs answering OK", lambda: [v for _, v in self.run_values(started)].count("OK") >= 2)
        check(self.trigger_is(RUN_FAILED, "0"), "run-failed trigger with the password from the file")
        self.set_macro("{$TESSIM.MODE}", "launch_descobertaClientes")
        time.sleep(3)
        launched = int(time.time())
        self.new_run_value(launched, lambda v: v == "")
        since = time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(launched))
        loaded = wait_for("a load by the launched run", lambda: (
            t if (t := last_load_time()) and t >= since else None))
        say(f"  QuestDB load time after the launch_ switch: {loaded}")
        self.show_values(started)
        sampler.running = False
        sampler.join()
        say(f"  with the password in {OWN_CNF}: {sampler.report()}")
        say(f"  executables seen: {sorted(sampler.tool_exes)}")
        check(sampler.tool_seen > 0, "the sampler never saw a run of the tool")
        check(sampler.tool_exes <= {INSTALLED}, f"not the installed program: {sampler.tool_exes}")
        check(sampler.leaks == 0, "the password appeared on a command line")
        if self.zabbix.version != "6.0":
            self.test_time_out()

    def test_time_out(self):
        say("step 5: Zabbix stops a run while it loads the table")
        self.set_macro("{$TESSIM.MODE}", "descobertaClientes")
        wait_for("a complete load", lambda: contracts_in_questdb() == CONTRACTS, seconds=60)
        before = last_load_time()
        log = os.path.join(self.work, "zabbix_server.log")
        log_start = os.path.getsize(log)
        relay = SlowWrites(QUESTDB, 9000, WRITE_DELAY)
        try:
            self.set_macro("{$TESSIM.QUESTDB.PORT}", str(relay.port))
            self.set_macro("{$TESSIM.TIMEOUT}", "3s")
            error = wait_for("the run item's time-out error", lambda: (
                (i := self.items()["tessim_clientes"])["state"] == "1" and "imeout" in i["error"]
                and i["error"]), seconds=120)
            say(f"  run item: not supported, {error!r}")
            # No run after this one; the stopped run may still be writing: the table counts once
            # nothing of it is left.
            self.api("host.update", hostid=self.hostid, status=1)
            wait_for("the stopped run to end", lambda: not self.tool_running(), seconds=120,
                     every=0.5)
        finally:
            relay.close()
        check(relay.writes > 0, "no write reached the relay: the cut did not land in the load")
        with open(log, errors="replace") as f:
            f.seek(log_start)
            lines = [line for line in f if "tessim_clientes" in line]
        say(f"  server log about the run: {[line.strip()[:160] for line in lines[:2]]}")
        check(lines, "the time-out left nothing in the server log")
        check(not any(MYSQL["password"] in line for line in lines), "the password is in the server log")
        # QuestDB shows committed rows once it has applied them, a few seconds later under load.
        wait_for("every contract in the table, newly loaded", lambda: (
            contracts_in_questdb() == CONTRACTS and last_load_time() != before), seconds=90)
        after = last_load_time()
        stamps = questdb("select count_distinct(timestamp) from tessimClientes")["dataset"][0][0]
        check(stamps == 1, f"{stamps} load times in the table")
        say(f"  {relay.writes} write(s) held {WRITE_DELAY} s; contracts afterwards: {CONTRACTS}, "
            f"load time {before} -> {after}")

    def tool_running(self):
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if os.stat(f"/proc/{pid}").st_uid != self.zabbix_uid:
                    continue
                with open(f"/proc/{pid}/cmdline", "rb") as f:
                    if f.read().split(b"\0")[0].endswith(b"tessim_clientes"):
                        return True
            except OSError:
                continue
        return False


def main():
    arguments = sys.argv[1:]
    root = None
    if arguments[:1] == ["--root"] and len(arguments) == 3:
        root, arguments = os.path.abspath(arguments[1]), arguments[2:]
    if len(arguments) != 1:
        sys.exit(__doc__)
    if os.geteuid() != 0:
        sys.exit("zabbix-e2e: needs root (dpkg -i, zabbix_server dropping to the zabbix user)")
    started = time.monotonic()
    run = Run(os.path.abspath(arguments[0]), Zabbix(root))
    try:
        run.set_up()
        run.test()
    except BaseException:
        log = os.path.join(run.work, "zabbix_server.log")
        if os.path.exists(log):
            say("last lines of the Zabbix server log:")
            print("".join(open(log).readlines()[-30:]), flush=True)
        raise
    finally:
        run.tear_down()
    say(f"Zabbix {run.zabbix.release}: passed in {time.monotonic() - started:.0f} s")


if __name__ == "__main__":
    main()
