-- wrk: POST the report in $REPORT_FILE.
local body

function init(args)
  local file = assert(io.open(os.getenv("REPORT_FILE"), "rb"))
  body = file:read("*a")
  file:close()
end

function request()
  return wrk.format("POST", "/api/reports", {["Content-Type"] = "text/plain"}, body)
end
