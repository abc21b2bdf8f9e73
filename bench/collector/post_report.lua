-- wrk: POST the report in $REPORT_FILE; with $STOP_AFTER, each thread stops after that many answers.
local body
local stop_after = tonumber(os.getenv("STOP_AFTER") or "0")
local answered = 0

function init(args)
  local file = assert(io.open(os.getenv("REPORT_FILE"), "rb"))
  body = file:read("*a")
  file:close()
end

function request()
  return wrk.format("POST", "/api/reports", {["Content-Type"] = "text/plain"}, body)
end

function response(status, headers, response_body)
  answered = answered + 1
  if stop_after > 0 and answered >= stop_after then
    wrk.thread:stop()
  end
end
