-- wrk: POST the korvanis document in $RUN_FILE, each request a document of its own: the
-- placeholder @SEQ@ (a number) is replaced by one no other request of the run uses.
local body
local thread_id = 0
local counter = 0

function setup(thread)
  thread:set("id", thread_id)
  thread_id = thread_id + 1
end

function init(args)
  local file = assert(io.open(os.getenv("RUN_FILE"), "rb"))
  body = file:read("*a")
  file:close()
end

function request()
  counter = counter + 1
  local seq = string.format("%d.5", (id + 1) * 100000000 + counter + tonumber(os.getenv("SEQ_BASE") or "0"))
  local text = body:gsub("@SEQ@", seq)
  return wrk.format("POST", "/api/runs", {["Content-Type"] = "application/json"}, text)
end
