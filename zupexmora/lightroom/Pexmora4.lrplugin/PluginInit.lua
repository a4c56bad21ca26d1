-- Starts listening for the program as soon as Lightroom loads the plug-in.
local PX4Link = require "PX4Link"
PX4Link.start()
