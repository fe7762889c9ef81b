-- Runs a Rex script against a mock of Rex's `rex` table:
--   lua5.4 mock_rex.lua <answers.lua> <script.lua> [<args JSON>]
-- answers.lua returns function(method, params) -> result, error. Prints one JSON object:
-- "ok" (whether the script ended without an error), "result" (its return value or error) and
-- "calls" (each call's "method" and "params", "rex.sleep" for a sleep), in order.
local json = require("dkjson")
local answer = dofile(arg[1])
local calls = {}

rex = {}
function rex.call(method, params)
  calls[#calls + 1] = { method = method, params = params }
  return answer(method, params)
end
function rex.sleep(seconds)
  calls[#calls + 1] = { method = "rex.sleep", params = { seconds = seconds } }
end
if arg[3] ~= nil then
  rex.args = json.decode(arg[3])
end

local chunk = assert(loadfile(arg[2]))
local ok, result = pcall(chunk)
io.write(json.encode({ ok = ok, result = result, calls = calls }))
