-- The link to the program: requests go out on the "server" port, replies and
-- events come in on the "publisher" port, one JSON text per line each way.
local LrFunctionContext = import "LrFunctionContext"
local LrSocket = import "LrSocket"
local LrTasks = import "LrTasks"
local LrLogger = import "LrLogger"

local log = LrLogger("Tavrix4")
log:enable("logfile")

local PX4Link = { running = false, sender = nil, sequence = 0 }

local SERVER_PORT = 54546     -- the program reads requests here
local PUBLISHER_PORT = 54545  -- and writes replies and events here

-- Flat request tables only: strings, numbers and booleans.
local function encode(value)
  local kind = type(value)
  if kind == "string" then
    return '"' .. value:gsub('[%c"\\]', function(c)
      return string.format("\\u%04x", c:byte())
    end) .. '"'
  elseif kind == "number" or kind == "boolean" then
    return tostring(value)
  end
  local parts = {}
  for k, v in pairs(value) do
    parts[#parts + 1] = encode(tostring(k)) .. ": " .. encode(v)
  end
  return "{" .. table.concat(parts, ", ") .. "}"
end

function PX4Link.request(msgId, fields)
  if not PX4Link.sender then return false end
  PX4Link.sequence = PX4Link.sequence + 1
  local request = { msg_type = "Request", msg_id = msgId, msg_seq_num = PX4Link.sequence }
  for k, v in pairs(fields or {}) do request[k] = v end
  PX4Link.sender:send(encode(request) .. "\n")
  return true
end

function PX4Link.start()
  if PX4Link.running then return end
  PX4Link.running = true
  LrFunctionContext.postAsyncTaskWithContext("Tavrix 4 link", function(context)
    PX4Link.sender = LrSocket.bind {
      functionContext = context, plugin = _PLUGIN, port = SERVER_PORT, mode = "send",
      onConnected = function() log:info("program connected (requests)") end,
      onClosed = function(socket) if PX4Link.running then socket:reconnect() end end,
      onError = function(socket, err) if PX4Link.running and err == "timeout" then socket:reconnect() end end,
    }
    local receiver = LrSocket.bind {
      functionContext = context, plugin = _PLUGIN, port = PUBLISHER_PORT, mode = "receive",
      onConnected = function() log:info("program connected (replies and events)") end,
      onMessage = function(_, message) log:trace(message) end,
      onClosed = function(socket) if PX4Link.running then socket:reconnect() end end,
      onError = function(socket, err) if PX4Link.running and err == "timeout" then socket:reconnect() end end,
    }
    while PX4Link.running do LrTasks.sleep(0.5) end
    PX4Link.sender:close()
    receiver:close()
    PX4Link.sender = nil
  end)
end

function PX4Link.stop()
  PX4Link.running = false
end

return PX4Link
