-- Gathers Rex's whole state in one run: the connected desktop app clients, and every session
-- with its windows and terminal blocks (foreground process, status records, title and, for
-- blocks that may show an agent, the last rows of the screen). Empty lists are left out.
local creator = "com.superlogical.terminal"
local shells = {
  bash = true, zsh = true, fish = true, sh = true, dash = true, ksh = true, tcsh = true,
  csh = true, nu = true, login = true,
}
local reported = { idle = true, working = true, done = true, blocked = true, error = true }
local screenLimit = 65536
local blobLimit = 131072
local defaultRows = 50

local function list(items)
  if #items > 0 then
    return items
  end
  return nil
end

local function tableOr(value)
  if type(value) == "table" then
    return value
  end
  return {}
end

-- A call that must answer: its error (or a plain one) ends the script.
local function must(method, params)
  local result, err = rex.call(method, params)
  if result == nil then
    error(err ~= nil and tostring(err) or "no answer from Rex", 0)
  end
  return result
end

local function blockCall(session, block, method, args)
  local result = rex.call(creator .. "." .. method,
    { session_id = session, block_id = block, args = args or {} })
  return tableOr(result)
end

-- The last `count` lines of a text; a final piece without a line end counts as a line.
local function lastRows(text, count)
  local lines = {}
  local start = 1
  while true do
    local at = string.find(text, "\n", start, true)
    if at == nil then
      lines[#lines + 1] = string.sub(text, start)
      break
    end
    lines[#lines + 1] = string.sub(text, start, at - 1)
    start = at + 1
  end
  local first = math.max(1, #lines - count + 1)
  return table.concat(lines, "\n", first, #lines)
end

-- Whether a block tells its agent's state itself.
local function reportsStatus(records)
  for _, record in ipairs(records) do
    if type(record) == "table" and record.id == nil and reported[record.state] then
      return true
    end
  end
  return false
end

local function programName(program)
  local name = string.match(program, "([^/]*)$") or program
  return (string.gsub(name, "^%-", "", 1))
end

local function screenOf(session, block)
  local formatted = blockCall(session, block, "format", { trim = true, max_bytes = screenLimit })
  local text = formatted.content
  if formatted.id ~= nil and formatted.total ~= nil then
    local blob = rex.call(creator .. ".blob_read", {
      session_id = session,
      block_id = block,
      args = {
        id = formatted.id,
        offset = math.max(0, formatted.total - screenLimit),
        max_bytes = blobLimit,
      },
    })
    text = type(blob) == "table" and blob.data or nil
  end
  if type(text) ~= "string" then
    return nil
  end
  local rows = math.tointeger(blockCall(session, block, "size").rows) or defaultRows
  return lastRows(text, rows)
end

local function paneOf(session, block)
  local id = block.block_id
  local foreground = tableOr(blockCall(session, id, "process").foreground)
  local records = tableOr(blockCall(session, id, "program_status").records)
  local pane = {
    id = id,
    pid = foreground.pid,
    program = foreground.invoked_path or foreground.argv0 or foreground.name,
    cwd = foreground.cwd,
    title = blockCall(session, id, "title").title,
    records = list(records),
  }
  if type(pane.program) == "string" and not shells[programName(pane.program)]
      and not reportsStatus(records) then
    pane.screen = screenOf(session, id)
  end
  return pane
end

local apps = {}
for _, entry in ipairs(tableOr(must("client.list", {}).clients)) do
  local info = tableOr(entry.info)
  local principal = tableOr(entry.principal)
  -- The desktop app clients on this computer ("macos" and "linux" builds of the app).
  if info.kind == "app" and (info.platform == "macos" or info.platform == "linux")
      and principal.transport == "unix" and entry.connection_state == "connected" then
    apps[#apps + 1] = {
      id = entry.client_id,
      pid = principal.pid,
      sessions = list(tableOr(entry.session_ids)),
    }
  end
end

local sessions = {}
for _, entry in ipairs(tableOr(must("session.list", {}).sessions)) do
  -- Attaching yields the view: a script run from outside Rex is attached to no session.
  local attached = rex.call("session.attach", { session_id = entry.session_id })
  local view = type(attached) == "table" and attached.view or nil
  if type(view) == "table" then
    local windows = {}
    for _, window in ipairs(tableOr(view.windows)) do
      local panes = {}
      for _, layer in ipairs(tableOr(window.layers)) do
        for _, block in ipairs(tableOr(tableOr(layer).blocks)) do
          if type(block) == "table" and block.creator_name == creator then
            panes[#panes + 1] = paneOf(entry.session_id, block)
          end
        end
      end
      windows[#windows + 1] = {
        id = window.window_id,
        label = window.label,
        zoomed = window.zoomed_block_id,
        focused = window.focused_block_id,
        panes = list(panes),
      }
    end
    sessions[#sessions + 1] = {
      id = entry.session_id,
      active = view.active_window_id,
      windows = list(windows),
    }
  end
end

return { sessions = list(sessions), apps = list(apps) }
