-- Lets the link's task end its sockets when Lightroom unloads the plug-in.
local PX4Link = require "PX4Link"
PX4Link.stop()
