import { createServer, type Server, type IncomingMessage, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { WebSocketServer } from "ws";
import { Router, bodyReader, type Ctx } from "./router.ts";
import { Service } from "./service.ts";
import { openDb } from "../core/db.ts";
import { loadSettings, type Settings } from "../core/settings.ts";
import { OBJECT_PATH } from "../core/storage.ts";
import { ApiError } from "../core/errors.ts";
import { corsHeaders, sendError, sendJson } from "../core/http.ts";
import { authenticate } from "../domain/sessions.ts";
import { registerAuthRoutes } from "../routes/auth.ts";
import { registerTeamRoutes } from "../routes/teams.ts";
import { registerChannelRoutes } from "../routes/channels.ts";
import { registerSharedFileRoutes } from "../routes/sharedFiles.ts";
import { registerMessageRoutes } from "../routes/messages.ts";
import { registerUploadRoutes, registerStorageFaultRoutes, servePartUpload } from "../routes/uploads.ts";
import { registerCallRoutes, resumeRingTimers } from "../routes/calls.ts";
import { registerBoardRoutes } from "../routes/boards.ts";
import { registerTranslationRoutes } from "../routes/translation.ts";
import { acceptSocket, startSweepers } from "../realtime/socket.ts";

export interface Running { svc: Service; server: Server; url: string; port: number; close(): Promise<void> }

export function buildRouter(): Router {
  const r = new Router();
  registerAuthRoutes(r);
  registerTeamRoutes(r);
  registerChannelRoutes(r);
  registerSharedFileRoutes(r);
  registerMessageRoutes(r);
  registerTranslationRoutes(r);
  registerUploadRoutes(r);
  registerStorageFaultRoutes(r);
  registerCallRoutes(r);
  registerBoardRoutes(r);
  return r;
}

export async function startServer(overrides: Partial<Settings> = {}): Promise<Running> {
  const settings = loadSettings(overrides);
  const db = openDb(settings.dataDir);
  const svc = new Service(db, settings);
  const router = buildRouter();

  const handle = async (req: IncomingMessage, res: ServerResponse) => {
    const url = new URL(req.url ?? "/", "http://local");
    const path = url.pathname;
    const started = Date.now();
    if (settings.logRequests) res.on("finish", () => console.log(`${req.method} ${path} ${res.statusCode} ${Date.now() - started}ms`));
    try {
      if (req.method === "OPTIONS") {
        res.writeHead(204, corsHeaders(req.headers.origin)).end();
        return;
      }
      if ((req.method === "GET" || req.method === "HEAD") && OBJECT_PATH.test(path)) {
        svc.store.serve(req, res, path, url.searchParams);
        return;
      }
      if (req.method === "PUT" && path.startsWith("/object-parts/")) {
        await servePartUpload(svc, req, res, path, url.searchParams);
        return;
      }
      if (path === "/healthz") return sendJson(req, res, 200, { ok: true });
      const found = router.match(req.method ?? "GET", path);
      if (found === null) throw new ApiError(404, "not_found", `No route for ${req.method} ${path}`);
      if (found === "methodMismatch") throw new ApiError(405, "method_not_allowed", `${req.method} is not allowed on ${path}`);
      let userId = "", sessionId = "";
      if (found.entry.auth) {
        const header = String(req.headers.authorization ?? "");
        const p = authenticate(svc, header.startsWith("Bearer ") ? header.slice(7).trim() : null);
        if (!p) throw new ApiError(401, "unauthorized", "Invalid or expired token");
        userId = p.userId;
        sessionId = p.sessionId;
      }
      const ctx: Ctx = { svc, req, res, params: found.params, query: url.searchParams, userId, sessionId, body: bodyReader(req) };
      const result = await found.entry.handler(ctx);
      if (res.headersSent) return;
      sendJson(req, res, found.entry.status, result ?? null);
    } catch (err) {
      if (res.headersSent) {
        res.destroy();
        return;
      }
      if (err instanceof ApiError) return sendError(req, res, err);
      console.error(`[service] ${req.method} ${path} failed`, err);
      sendError(req, res, new ApiError(500, "internal", "Internal error"));
    }
  };

  const server = createServer((req, res) => void handle(req, res));
  server.keepAliveTimeout = 65_000;
  // Larger than any message the composer can produce (a pasted megabyte is refused as content, not
  // by closing the socket); the client refuses frames over this itself.
  const wss = new WebSocketServer({ noServer: true, maxPayload: 8 * 1024 * 1024 });
  server.on("upgrade", (req, socket, head) => acceptSocket(svc, wss, req, socket, head));
  const stopSweepers = startSweepers(svc);
  resumeRingTimers(svc);

  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(settings.port, settings.host, () => resolve());
  });
  const port = (server.address() as AddressInfo).port;
  if (!overrides.publicUrl && !process.env.PUBLIC_URL && settings.port === 0) {
    (settings as { publicUrl: string }).publicUrl = `http://localhost:${port}`;
  }
  return {
    svc, server, port, url: `http://${settings.host}:${port}`,
    async close() {
      stopSweepers();
      svc.stopTimers();
      svc.hub.onPresence = () => {};
      for (const c of wss.clients) c.terminate();
      // Requests still in flight would hold the close open.
      const closed = new Promise<void>((resolve) => server.close(() => resolve()));
      server.closeAllConnections();
      await closed;
      db.close();
    },
  };
}
