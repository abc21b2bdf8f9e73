-- wrk: POST the report in $REPORT_FILE, each request's Processor line made its own (this run,
-- thread and count), since the collector keeps an identical report once.
local body
local own_prefix
local sent = 0
local threads = 0

function setup(thread)
  threads = threads + 1
  thread:set("thread_id", threads)
end

function init(args)
  local file = assert(io.open(os.getenv("REPORT_FILE"), "rb"))
  body = file:read("*a")
  file:close()
  math.randomseed(os.time() * 1000 + (thread_id or 0))
  own_prefix = " #" .. os.time() .. "-" .. math.random(1, 1000000000) .. "-" .. (thread_id or 0) .. "-"
end

function request()
  sent = sent + 1
  local first_line_end = body:find("\n", 1, true)
  local own = body:sub(1, first_line_end - 1) .. own_prefix .. sent .. body:sub(first_line_end)
  return wrk.format("POST", "/api/reports", {["Content-Type"] = "text/plain"}, own)
end
