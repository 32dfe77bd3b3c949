-- A Prosody for trying the guard bot on this machine alone: it listens on 127.0.0.1
-- only, lets clients in without TLS there, has one host "localhost" with the group-chat
-- service "conference.localhost" whose new rooms are usable at once, and keeps its data
-- in the folder "data" beside this file. Start it in the foreground with
--     prosody --config examples/live/prosody.cfg.lua -F
-- (`prosody` without --config starts the system's own server instead) and create
-- accounts with
--     prosodyctl --config examples/live/prosody.cfg.lua register bot localhost PASSWORD
-- scripts/demo --server-only does both from a copy of this file in a throw-away folder.
-- Never use it for a server that others reach.

-- The folder of this file, so that the server works from wherever it is started.
local here = debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") or "."

-- Whoever starts it, root included, runs it and owns its data; nothing switches user.
run_as_root = true
daemonize = false
pidfile = here .. "/prosody.pid"
data_path = here .. "/data"
certificates = here
log = { { levels = { min = "info" }, to = "file", filename = here .. "/prosody.log" } }

interfaces = { "127.0.0.1" }
c2s_interfaces = { "127.0.0.1" }
c2s_ports = { 5222 }
s2s_ports = { }
c2s_direct_tls_ports = { }

-- Plaintext on loopback: no certificate, so tls is left out (loaded without one it
-- would still offer STARTTLS, and clients would fail). SCRAM keeps the password off
-- the wire even so.
modules_enabled = { "roster", "saslauth", "disco", "ping", "posix", "smacks" }
modules_disabled = { "s2s", "tls" }
c2s_require_encryption = false
allow_unencrypted_plain_auth = false
authentication = "internal_hashed"
storage = "internal"

VirtualHost "localhost"

Component "conference.localhost" "muc"
    -- A room made by a join is open at once, without a configuration form first.
    muc_room_locking = false
    -- The archive stamps message ids, which retracting an offending message needs.
    modules_enabled = { "muc_mam", "muc_moderation" }
