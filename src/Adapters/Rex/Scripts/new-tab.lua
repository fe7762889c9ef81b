-- Opens a window with one shell block in session `rex.args.session` (in `rex.args.cwd` when
-- given) and shows it in the app client `rex.args.app`. Returns the new window's id.
local args = rex.args or {}

local function check(method, params)
  local result, err = rex.call(method, params)
  if err ~= nil then
    error(tostring(err), 0)
  end
  if result == nil then
    error("no answer from Rex", 0)
  end
  return result
end

local connected = false
local clients = check("client.list", {}).clients
for _, entry in ipairs(type(clients) == "table" and clients or {}) do
  if entry.client_id == args.app and entry.connection_state == "connected" then
    connected = true
  end
end
if not connected then
  error("the Rex app isn't connected", 0)
end

-- Calls on a session need the script attached to it.
check("session.attach", { session_id = args.session })

local block = { flavor = "com.superlogical.terminal.shell" }
if args.cwd ~= nil then
  block.options = { cwd = args.cwd }
end
local window = check("session.new_window", {
  session_id = args.session,
  layout = { block = block },
  focus = false,
}).window_id

rex.sleep(0.1)
check("client.perform", {
  client_id = args.app,
  action = "session.select",
  args = { session_id = args.session, window_id = window },
})
check("session.focus_window", { session_id = args.session, window_id = window })
return window
